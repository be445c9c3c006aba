import QtQuick
import Velquin

// The sweep's own icons, drawn on a 24×24 grid: "radio-waves" (a tag sending), "tag-off" (a struck-out
// label) and "check-filled" (a filled circle with a white tick).
Canvas {
    id: icon

    property string name: "radio-waves"
    property color color: Theme.brand

    implicitWidth: 24
    implicitHeight: 24

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const line = points => {
            ctx.beginPath()
            ctx.moveTo(points[0], points[1])
            for (let i = 2; i < points.length; i += 2)
                ctx.lineTo(points[i], points[i + 1])
            ctx.stroke()
        }
        switch (icon.name) {
        case "tag-off":
            line([3, 3, 11, 3, 21, 13, 13, 21, 3, 11, 3, 3])
            ctx.beginPath(); ctx.arc(7.5, 7.5, 1.5, 0, 2 * Math.PI); ctx.fill()
            line([2, 2, 22, 22])
            break
        case "check-filled":
            ctx.beginPath(); ctx.arc(12, 12, 10, 0, 2 * Math.PI); ctx.fill()
            ctx.strokeStyle = "white"
            line([7.5, 12.5, 10.5, 15.5, 16.5, 9])
            break
        default:
            ctx.beginPath(); ctx.arc(12, 12, 2, 0, 2 * Math.PI); ctx.fill()
            for (const r of [5.5, 9.5]) {
                ctx.beginPath(); ctx.arc(12, 12, r, -Math.PI * 0.3, Math.PI * 0.3); ctx.stroke()
                ctx.beginPath(); ctx.arc(12, 12, r, Math.PI * 0.7, Math.PI * 1.3); ctx.stroke()
            }
            break
        }
    }
}
