#include "sqlite/library_real_text.h"

#include <cmath>

namespace {

// The library renders a REAL with its own printf, "%!.15g", working in long double: it scales
// the value into [1, 10), adds half a unit of the 15th digit, then peels digits off one by
// one. Each step is taken here in the same order and width, so that the last digit rounds as
// the library's does (5e-324 gives 4.94065645841247e-324, 1.5e-310 gives
// 1.50000000000002e-310); a shortest round-trip or a C "%.15g" differs on such values.
using wide_real = long double;

constexpr int digits_after_first = 14;    // 15 significant digits
constexpr int digit_budget = 26;          // digits drawn from the value before zeros follow
constexpr int infinite_exponent = 350;    // beyond any finite double: the value is infinite
constexpr int lowest_plain_exponent = -4;  // below it (or above 14) the exponent form is used
constexpr int hundreds = 100;
constexpr int tens = 10;
// Half a unit of the 15th significant digit, computed in double as the library does.
constexpr double half_unit = 5.0e-05 * 1.0e-10;

struct scaled_value {
    wide_real mantissa = 0;  // in [1, 10) for a finite value above 0
    int exponent = 0;
};

// value > 0 as mantissa * 10^exponent. The steps are doubles widened, as in the library:
// 1e100 as a double is not 10^100, and the scale follows its value.
scaled_value normalise(wide_real value) {
    struct step {
        double factor;
        int power;
    };
    constexpr step up[] = {{1e100, 100}, {1e10, 10}, {10.0, 1}};
    constexpr step down = {1e-8, 8};
    scaled_value s;
    wide_real scale = 1;
    for (const step& u : up) {
        while (value >= static_cast<wide_real>(u.factor) * scale &&
               s.exponent <= infinite_exponent) {
            scale *= static_cast<wide_real>(u.factor);
            s.exponent += u.power;
        }
    }
    value /= scale;
    while (value < static_cast<wide_real>(down.factor)) {
        value *= static_cast<wide_real>(1e8);
        s.exponent -= down.power;
    }
    while (value < 1) {
        value *= 10;
        s.exponent -= 1;
    }
    s.mantissa = value;
    return s;
}

// The leading digit of value, which moves on to the next; '0' once the budget is spent.
char next_digit(wide_real& value, int& budget) {
    if (budget <= 0) {
        return '0';
    }
    --budget;
    const int digit = static_cast<int>(value);
    value = (value - static_cast<wide_real>(digit)) * static_cast<wide_real>(10.0);
    return static_cast<char>('0' + digit);
}

// "e+NN", "e-NN" or with three digits from 100 on.
void append_exponent(std::string& out, int exponent) {
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    int rest = exponent < 0 ? -exponent : exponent;
    if (rest >= hundreds) {
        out += static_cast<char>('0' + rest / hundreds);
        rest %= hundreds;
    }
    out += static_cast<char>('0' + rest / tens);
    out += static_cast<char>('0' + rest % tens);
}

// The digits of a value in [1, 10) * 10^exponent (or 0), trailing zeros dropped down to one
// digit after the point.
void append_digits(std::string& out, wide_real value, int exponent) {
    const bool exponent_form =
        exponent < lowest_plain_exponent || exponent > digits_after_first;
    int after_point = exponent_form ? digits_after_first : digits_after_first - exponent;
    int before_point = exponent_form ? 0 : exponent;
    int budget = digit_budget;
    if (before_point < 0) {
        out += '0';
    }
    for (; before_point >= 0; --before_point) {
        out += next_digit(value, budget);
    }
    out += '.';
    // Leading zeros of a value below 1 count against the digits after the point.
    for (++before_point; before_point < 0; ++before_point, --after_point) {
        out += '0';
    }
    for (; after_point > 0; --after_point) {
        out += next_digit(value, budget);
    }
    while (out.back() == '0') {
        out.pop_back();
    }
    if (out.back() == '.') {
        out += '0';
    }
    if (exponent_form) {
        append_exponent(out, exponent);
    }
}

}  // namespace

void library_real_text(std::string& out, double value) {
    out.clear();
    if (std::isnan(value)) {
        return;
    }
    wide_real magnitude = value;
    // -0.0 is not below 0: it is written without a sign, as the library writes it.
    if (magnitude < 0) {
        magnitude = -magnitude;
        out += '-';
    }
    int exponent = 0;
    if (magnitude > 0) {
        const scaled_value s = normalise(magnitude);
        if (s.exponent > infinite_exponent) {
            out += "Inf";
            return;
        }
        magnitude = s.mantissa;
        exponent = s.exponent;
    }
    magnitude += static_cast<wide_real>(half_unit);
    if (magnitude >= static_cast<wide_real>(10.0)) {
        magnitude *= static_cast<wide_real>(0.1);
        ++exponent;
    }
    append_digits(out, magnitude, exponent);
}

std::string library_real_text(double value) {
    std::string out;
    library_real_text(out, value);
    return out;
}
