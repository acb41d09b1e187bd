// The markup texts of money, counts, clock times and durations (each written
// with v_snprintf0 into out).
#pragma once

#include <cstddef>
#include <cstdint>

// Dollars with comma groups: "$1,234,567", "-$1,500".
void format_money(int value, char* out, size_t size);
// The same between "<color value=%x>" and "<color value=FFFFFFFF>"; a
// negative value always takes the red of debts, 0xFF0000FF.
void format_money_colored(int value, char* out, size_t size, uint32_t colour);
// A count with space groups in colour: "1 234 567"; a negative count keeps its sign.
void format_number_colored(int value, char* out, size_t size, uint32_t colour);
// Weekday key, 12-hour clock and "@@ui_am@@" / "@@ui_pm@@" in colour.
// Negative minutes count back from Monday 00:00.
void format_game_time(int minutes, char* out, size_t size, uint32_t colour);
// "%02d : %02d", with "%d @@ui_day(s)@@   " in front from one whole day up.
// A negative duration reads as zero.
void format_duration(int minutes, char* out, size_t size);
