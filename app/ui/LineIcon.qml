import QtQuick
import Velquin

// A small line icon drawn on a 24×24 grid, so the app needs no icon font or image plugin.
// Names: back, close, check, info, warning, error, inbox, search, person, sync, wifi-off, chevron.
Canvas {
    id: icon

    property string name: "info"
    property color color: Theme.textPrimary
    property real lineWidth: 2

    implicitWidth: 24
    implicitHeight: 24

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onLineWidthChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = icon.lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const line = points => {
            ctx.beginPath()
            ctx.moveTo(points[0], points[1])
            for (let i = 2; i < points.length; i += 2)
                ctx.lineTo(points[i], points[i + 1])
            ctx.stroke()
        }
        const circle = (x, y, r, fill) => {
            ctx.beginPath()
            ctx.arc(x, y, r, 0, 2 * Math.PI)
            fill ? ctx.fill() : ctx.stroke()
        }
        // An arc of the circle around the centre with an arrowhead at its clockwise end.
        const arcArrow = (from, to) => {
            ctx.beginPath()
            ctx.arc(12, 12, 7, from, to, false)
            ctx.stroke()
            const x = 12 + 7 * Math.cos(to), y = 12 + 7 * Math.sin(to)
            const tx = -Math.sin(to), ty = Math.cos(to), nx = Math.cos(to), ny = Math.sin(to)
            line([x - 3 * tx + 3 * nx, y - 3 * ty + 3 * ny, x, y, x - 3 * tx - 3 * nx, y - 3 * ty - 3 * ny])
        }
        switch (icon.name) {
        case "back":
            line([20, 12, 4, 12]); line([11, 5, 4, 12, 11, 19]); break
        case "close":
            line([6, 6, 18, 18]); line([18, 6, 6, 18]); break
        case "check":
            line([4, 12.5, 9.5, 18, 20, 6.5]); break
        case "chevron":
            line([9, 5, 16, 12, 9, 19]); break
        case "warning":
            line([12, 3, 22, 20, 2, 20, 12, 3]); line([12, 9, 12, 14]); circle(12, 17, 1.1, true); break
        case "error":
            circle(12, 12, 9, false); line([12, 7, 12, 13]); circle(12, 16.5, 1.1, true); break
        case "inbox":
            line([3, 13, 6, 5, 18, 5, 21, 13, 21, 19, 3, 19, 3, 13, 8, 13, 9.5, 16, 14.5, 16, 16, 13, 21, 13]); break
        case "search":
            circle(10, 10, 6, false); line([14.5, 14.5, 20, 20]); break
        case "person":
            circle(12, 8, 4, false); line([4, 20, 5, 16.5, 8, 14.5, 16, 14.5, 19, 16.5, 20, 20]); break
        case "sync":
            arcArrow(Math.PI * 1.1, Math.PI * 1.85); arcArrow(Math.PI * 0.1, Math.PI * 0.85); break
        case "wifi-off":
            ctx.beginPath(); ctx.arc(12, 20, 14, -Math.PI * 0.78, -Math.PI * 0.22); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 20, 9, -Math.PI * 0.75, -Math.PI * 0.25); ctx.stroke()
            circle(12, 19, 1.3, true); line([4, 4, 20, 20]); break
        default:
            circle(12, 12, 9, false); line([12, 11, 12, 17]); circle(12, 7.5, 1.1, true); break
        }
    }
}
