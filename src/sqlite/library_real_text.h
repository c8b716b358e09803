#pragma once
// A real written as the SQLite library writes a REAL as text (CAST(x AS TEXT), the sqlite3
// shell, a row callback's value): every real velk recovers from file bytes is shown in this
// one form, so a carved value reads exactly as the same value of a live row.

#include <string>

// 15 significant digits, the point always present with at least one digit after it
// ("2.0", "1.0e+21", "0.333333333333333", "2.5e-300"), "Inf" and "-Inf"; -0.0 gives "0.0".
// A NaN gives the empty text: the library reads a stored NaN as NULL.
void library_real_text(std::string& out, double value);
[[nodiscard]] std::string library_real_text(double value);
