#pragma once
// The one reader of numbers written as text: the request lines of the running instance, the
// command client's arguments, an allow-list entry's prefix and the settings file's values. Plain
// C++, so the command client reads with it too. Each reader names the form it takes; the forms
// differ only where what is written differs: a request line is written by this program and a
// command line by a hand that types it now, but a settings file may hold what an older version
// of the program or an editor left in it (a '+', an exponent), and reads on as it always has.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvio::plain {

// A whole number: digits 0-9 only, at most mostDigits of them (0: any count, the value kept
// below 2^62), with a sign ('+' or '-') before them when signed; a leading zero refused when
// leadingZero is false ("08" might be read as octal by another tool).
struct WholeForm {
    std::size_t mostDigits = 0;
    bool sign = false;
    bool leadingZero = true;
};

// A decimal: an optional minus, digits, and optionally a point and digits, its digits bounded
// when mostWholeDigits or mostFractionDigits is not 0. With comma, one comma in a text without a
// point does for the point (the decimal comma of Greek and most of Europe). Written by hand, it
// may also have a '+', no digits on one side of its point, and an exponent (e or E, a sign,
// digits), as the settings file has always read them.
struct DecimalForm {
    std::size_t mostWholeDigits = 0;
    std::size_t mostFractionDigits = 0;
    bool comma = false;
    bool handWritten = false;
};

namespace detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The count of digits text begins with.
inline std::size_t digitsAt(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && isDigit(text[count])) ++count;
    return count;
}

}  // namespace detail

inline std::optional<std::int64_t> readWhole(std::string_view text, const WholeForm& form) {
    bool negative = false;
    if (form.sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || detail::digitsAt(text) != text.size()) return std::nullopt;
    if (form.mostDigits != 0 && text.size() > form.mostDigits) return std::nullopt;
    if (!form.leadingZero && text.size() > 1 && text.front() == '0') return std::nullopt;
    // Accumulated as a magnitude; stops long before it could leave 64 bits.
    constexpr std::int64_t kLimit = std::int64_t{1} << 62;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit) return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

inline std::optional<double> readDecimal(std::string_view text, const DecimalForm& form) {
    if (text.empty()) return std::nullopt;
    std::string written(text);
    if (form.comma && written.find('.') == std::string::npos) {
        const std::size_t comma = written.find(',');
        if (comma != std::string::npos && written.find(',', comma + 1) == std::string::npos)
            written[comma] = '.';
    }
    std::string_view rest = written;
    if (!rest.empty() && (rest.front() == '-' || (form.handWritten && rest.front() == '+')))
        rest.remove_prefix(1);
    // from_chars takes no '+': the number is read from after it.
    const std::string_view number = written.front() == '+' ? rest : std::string_view(written);
    const std::size_t whole = detail::digitsAt(rest);
    rest.remove_prefix(whole);
    std::size_t fraction = 0;
    const bool point = !rest.empty() && rest.front() == '.';
    if (point) {
        rest.remove_prefix(1);
        fraction = detail::digitsAt(rest);
        rest.remove_prefix(fraction);
    }
    if (form.handWritten) {
        if (whole == 0 && fraction == 0) return std::nullopt;
        if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
            rest.remove_prefix(1);
            if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
                rest.remove_prefix(1);
            const std::size_t exponent = detail::digitsAt(rest);
            if (exponent == 0) return std::nullopt;
            rest.remove_prefix(exponent);
        }
    } else if (whole == 0 || (point && fraction == 0)) {
        return std::nullopt;
    }
    if (!rest.empty()) return std::nullopt;
    if ((form.mostWholeDigits != 0 && whole > form.mostWholeDigits) ||
        (form.mostFractionDigits != 0 && fraction > form.mostFractionDigits))
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace selvio::plain
