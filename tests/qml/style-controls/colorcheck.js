.pragma library

// Colour helpers for pixel samples taken with grabImage().

function channels(c) {
    return [Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255)]
}

// The colour `over` at opacity `alpha` painted on an opaque `under`.
function blend(over, under, alpha) {
    const a = alpha * over.a
    return Qt.rgba(over.r * a + under.r * (1 - a), over.g * a + under.g * (1 - a),
                   over.b * a + under.b * (1 - a), 1)
}

// True when every channel of the two colours lies within `tolerance` of 255.
function near(actual, expected, tolerance) {
    const a = channels(actual), e = channels(expected)
    for (let i = 0; i < 3; ++i) {
        if (Math.abs(a[i] - e[i]) > (tolerance === undefined ? 3 : tolerance))
            return false
    }
    return true
}

function describe(c) {
    return "rgb(" + channels(c).join(", ") + ")"
}
