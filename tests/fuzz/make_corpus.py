#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into tests/fuzz/corpus/<target>/, one input per file.

The records come from tests/fixtures/records.json; the pull pages are built around them. Run again
after the fixture changes and commit the result.
"""
import copy
import json
import pathlib
import shutil

here = pathlib.Path(__file__).resolve().parent
records = json.loads((here.parent / "fixtures" / "records.json").read_text())
asset, work_order, user = records["asset"], records["work_order"], records["user"]


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def changed(record, **members):
    result = copy.deepcopy(record)
    for key, value in members.items():
        if value is None:
            result.pop(key, None)
        else:
            result[key] = value
    return result


second_asset = changed(asset, id="a2", qr_code="QR-0002", space_id="sp-2", space_name="Room 102",
                       floor_id="fl-2", floor_name="Third Floor", floor_level=3001,
                       custom_attributes=None, remarks=None)
template = {"id": "tpl-9", "canonical_name": "Office Chair", "category": "Furniture",
            "description": "Task chair"}
campaign = {"id": "c1", "name": "Audit", "year": 2024, "start_date": "2024-01-01",
            "end_date": "2024-12-31", "status": "Active", "created_at": "2024-01-01T00:00:00Z",
            "created_by": "u-admin"}
assignment = {"id": "as1", "campaign_id": "c1", "asset_id": asset["id"], "expected_space": "sp-1",
              "variance": "Moved", "checked_at": "2024-06-01T10:00:00Z"}


def page(assets, timestamp, has_more, **lists):
    reply = {"assets": assets, "workOrders": lists.pop("workOrders", []),
             "users": lists.pop("users", []), "serverTimestamp": timestamp, "hasMore": has_more}
    reply.update(lists)
    return reply


seeds = {
    "fuzz_records": {
        "asset.json": asset,
        "asset_second_location.json": second_asset,
        "asset_text_attributes.json": changed(asset, custom_attributes='{"colour":"grey"}'),
        "work_order.json": work_order,
        "work_order_text_attachments.json": changed(work_order, attachments="none"),
        "user.json": user,
        "user_single_role.json": changed(user, roles=None),
        "page_of_records.json": [asset, work_order, user],
    },
    "fuzz_sync_page": {
        "page_full.json": page([asset, second_asset], "2024-06-01T00:00:00Z", True,
                               workOrders=[work_order], users=[user], templates=[template],
                               campaigns=[campaign], assignments=[assignment]),
        "page_last.json": page([second_asset], "2024-06-01T00:05:00Z", False, users=[user]),
        "page_empty.json": page([], "2024-06-01T00:00:00Z", False),
        "page_campaigns_only.json": page([], "T2", False, campaigns=[campaign],
                                         assignments=[assignment]),
    },
    "fuzz_epc_decode": {
        "plain.txt": "000120010005000400000123",
        "hyphenated.txt": "0001-2001-0005-0004-00000123",
        "zeros.txt": "0000-0000-0000-0000-00000000",
        "legacy_hex.txt": "E28011700000020A1B2C3D4E",
        "inside_text.txt": "tag 000120010005000400000123 read",
    },
    "fuzz_gs1_epc": {
        "sgtin96.txt": "3074257BF7194E4000001A85",
        "sgtin198.txt": "3674257BF6B7A659B2C2BF100000000000000000000000000000",
        "sscc96.txt": "3174257BF4499602D2000000",
        "sgln96.txt": "3274257BF460720000000190",
        "grai96.txt": "3374257BF46072000000B170",
        "grai170.txt": "3774257BF46072D5B377187163000000000000000000",
        "giai96.txt": "3474257BF400000000003039",
        "giai202.txt": "3818789020AF84961A24CF1F3FF4000000000000000000000000",
    },
}

for target, inputs in seeds.items():
    folder = here / "corpus" / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, value in inputs.items():
        text = value if isinstance(value, str) else compact(value)
        (folder / name).write_text(text, encoding="utf-8")
