import QtQuick
import Velquin

// A small line icon drawn on a 24×24 grid, so the app needs no icon font or image plugin.
// Names: back, close, check, info, warning, error, inbox, search, person, sync, wifi-off, chevron,
// menu, logout, tag, list, room, settings, scan, camera, camera-off, videocam-off, shield, refresh,
// check-circle, flash-on, flash-off, camera-switch, image.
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
        case "menu":
            line([4, 6, 20, 6]); line([4, 12, 20, 12]); line([4, 18, 20, 18]); break
        case "logout":
            line([10, 4, 4, 4, 4, 20, 10, 20]); line([9, 12, 20, 12]); line([16, 8, 20, 12, 16, 16]); break
        case "tag":
            line([3, 3, 11, 3, 21, 13, 13, 21, 3, 11, 3, 3]); circle(7.5, 7.5, 1.5, true); break
        case "list":
            line([9, 6, 20, 6]); line([9, 12, 20, 12]); line([9, 18, 20, 18])
            circle(5, 6, 1.1, true); circle(5, 12, 1.1, true); circle(5, 18, 1.1, true); break
        case "room":
            line([3, 20, 21, 20]); line([5, 20, 5, 4, 15, 4, 15, 20]); circle(12, 12, 1, true); break
        case "settings":
            circle(12, 12, 3, false)
            for (let a = 0; a < 8; ++a) {
                const t = a * Math.PI / 4
                line([12 + 6 * Math.cos(t), 12 + 6 * Math.sin(t), 12 + 9 * Math.cos(t), 12 + 9 * Math.sin(t)])
            }
            circle(12, 12, 6, false); break
        case "scan":
            line([3, 8, 3, 3, 8, 3]); line([16, 3, 21, 3, 21, 8]); line([21, 16, 21, 21, 16, 21]); line([8, 21, 3, 21, 3, 16])
            line([7, 12, 17, 12]); break
        case "camera":
        case "camera-off":
            line([3, 8, 7, 8, 9, 5, 15, 5, 17, 8, 21, 8, 21, 19, 3, 19, 3, 8]); circle(12, 13, 3.5, false)
            if (icon.name === "camera-off") line([3, 3, 21, 21])
            break
        case "videocam-off":
            line([3, 7, 15, 7, 15, 17, 3, 17, 3, 7]); line([15, 10.5, 21, 7, 21, 17, 15, 13.5]); line([2, 3, 22, 21]); break
        case "shield":
            ctx.beginPath(); ctx.moveTo(12, 3); ctx.lineTo(20, 6); ctx.lineTo(20, 11)
            ctx.quadraticCurveTo(20, 18, 12, 21); ctx.quadraticCurveTo(4, 18, 4, 11); ctx.lineTo(4, 6)
            ctx.closePath(); ctx.stroke(); line([8.5, 12, 11, 14.5, 15.5, 9.5]); break
        case "refresh":
            arcArrow(Math.PI * 0.35, Math.PI * 1.85); break
        case "check-circle":
            circle(12, 12, 9, false); line([7.5, 12.5, 10.5, 15.5, 16.5, 9]); break
        case "flash-on":
        case "flash-off":
            line([13, 2, 5, 13, 11, 13, 10, 22, 19, 10, 13, 10, 13, 2])
            if (icon.name === "flash-off") line([3, 3, 21, 21])
            break
        case "camera-switch":
            line([3, 8, 7, 8, 9, 5, 15, 5, 17, 8, 21, 8, 21, 19, 3, 19, 3, 8])
            ctx.beginPath(); ctx.arc(12, 13.5, 3.5, Math.PI * 1.15, Math.PI * 1.95, false); ctx.stroke()
            line([14.5, 9.2, 15.3, 10.8, 13.6, 11.2])
            ctx.beginPath(); ctx.arc(12, 13.5, 3.5, Math.PI * 0.15, Math.PI * 0.95, false); ctx.stroke()
            line([9.5, 17.8, 8.7, 16.2, 10.4, 15.8])
            break
        case "image":
            line([3, 4, 21, 4, 21, 20, 3, 20, 3, 4]); circle(8.5, 9, 1.6, false)
            line([3, 17, 9, 12, 13, 16, 16, 13, 21, 17]); break
        default:
            circle(12, 12, 9, false); line([12, 11, 12, 17]); circle(12, 7.5, 1.1, true); break
        }
    }
}
