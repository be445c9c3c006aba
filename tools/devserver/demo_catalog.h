#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fixed vocabulary the generator draws from: what kinds of things a property holds, where they
// stand and who looks after them.
namespace DemoCatalog {

struct TemplateSpec {
    const char *name;
    const char *category;
    const char *manufacturer;
    const char *model;
    int price; // typical acquisition cost in PHP
    int lifeMonths;
    const char *description;
};

struct PropertySpec {
    const char *name;
    const char *code;
};

struct SpaceTypeSpec {
    const char *type;
    const char *department;
    QStringList categories; // what is usually found there
};

const QList<TemplateSpec> &templates();
const QList<PropertySpec> &properties();
const SpaceTypeSpec &spaceType(const QString &type);

const QStringList &suppliers();
const QStringList &colours();
// Work-order titles for a category; never empty.
QStringList workOrderTitles(const QString &category);

// The category's number in a tag code, as the client counts it: the position in the fixed list from 1,
// "Other" (10) for an empty category and 1 for one outside the list.
int epcCategoryNumber(const QString &category);
// The 24-digit tag code of the client's layout: property, floor level, space, category (4 digits each)
// and the asset number (8 digits); every field is clamped to its width.
QString epcCode(int property, int level, int space, int category, qint64 assetNumber);

} // namespace DemoCatalog
