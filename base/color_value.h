#pragma once
// Colours as the window's elements and the stored presets hold them: a 32-bit value 0x00BBGGRR,
// red in the low byte.

#include <QColor>

#include <cstdint>

namespace selvio {

inline QColor colorFromValue(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}
inline QColor colorFromValue(std::int32_t value) {
    return colorFromValue(static_cast<std::uint32_t>(value));
}
inline std::int32_t valueFromColor(const QColor& c) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c.red()) |
                                     (static_cast<std::uint32_t>(c.green()) << 8) |
                                     (static_cast<std::uint32_t>(c.blue()) << 16));
}

}  // namespace selvio
