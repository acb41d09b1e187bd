/*
 * Turns money, counts and game minutes into markup text. The number formatters share split, which
 * cuts a magnitude into three groups, and differ in separators and colour; the clock uses floored
 * division to keep negative minutes in range.
 */
#include "base/game_text.h"

#include "vx/text.h"

namespace {

constexpr uint32_t debt_red = 0xFF0000FF;

// Millions, thousands and units of |value|; the magnitude is 64-bit so that
// INT_MIN has one.
struct groups_t {
  bool negative;
  long long m, t, u;
};

// -1234567 gives negative, m 1, t 234, u 567. The top group has no cap: 2147483647 gives m 2147.
groups_t split(int value) {
  const long long a = value < 0 ? -static_cast<long long>(value) : value;
  const long long m = a / 1000000, r = a - m * 1000000;
  const long long t = r / 1000;
  return {value < 0, m, t, r - t * 1000};
}

// floor(a / b) and the matching non-negative remainder, so that negative
// minutes still index the weekday table.
int floor_div(long long a, long long b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
// For -1 and 1440 the quotient is -1 and the remainder -1 + 1440 = 1439.
int floor_mod(long long a, long long b) { return static_cast<int>(a - static_cast<long long>(floor_div(a, b)) * b); }

const char* const weekday_keys[7] = {"@@ui_mon@@", "@@ui_tue@@", "@@ui_wed@@", "@@ui_thu@@",
                                     "@@ui_fri@@", "@@ui_sat@@", "@@ui_sun@@"};

}  // namespace

void format_money(int value, char* out, size_t size) {
  const groups_t g = split(value);
  const char* sign = g.negative ? "-" : "";
  // The leading group prints unpadded and the later ones with three digits, so 1000005 reads
  // $1,000,005. Millions are tested first because t can be zero beside them.
  if (g.m != 0)
    v_snprintf0(out, size, "%s$%lld,%03lld,%03lld", sign, g.m, g.t, g.u);
  else if (g.t == 0)
    v_snprintf0(out, size, "%s$%lld", sign, g.u);
  else
    v_snprintf0(out, size, "%s$%lld,%03lld", sign, g.t, g.u);
}

void format_money_colored(int value, char* out, size_t size, uint32_t colour) {
  const groups_t g = split(value);
  const char* sign = g.negative ? "-" : "";
  const uint32_t c = g.negative ? debt_red : colour;
  if (g.m != 0)
    v_snprintf0(out, size, "<color value=%x>%s$%lld,%03lld,%03lld<color value=FFFFFFFF>", c, sign, g.m, g.t, g.u);
  else if (g.t == 0)
    v_snprintf0(out, size, "<color value=%x>%s$%lld<color value=FFFFFFFF>", c, sign, g.u);
  else
    v_snprintf0(out, size, "<color value=%x>%s$%lld,%03lld<color value=FFFFFFFF>", c, sign, g.t, g.u);
}

void format_number_colored(int value, char* out, size_t size, uint32_t colour) {
  // Unlike the money form, a negative count keeps the caller's colour.
  const groups_t g = split(value);
  const char* sign = g.negative ? "-" : "";
  if (g.m != 0)
    v_snprintf0(out, size, "<color value=%x>%s%lld %03lld %03lld<color value=FFFFFFFF>", colour, sign, g.m, g.t, g.u);
  else if (g.t != 0)
    v_snprintf0(out, size, "<color value=%x>%s%lld %03lld<color value=FFFFFFFF>", colour, sign, g.t, g.u);
  else
    v_snprintf0(out, size, "<color value=%x>%s%lld<color value=FFFFFFFF>", colour, sign, g.u);
}

void format_game_time(int minutes, char* out, size_t size, uint32_t colour) {
  // Minute -1 lies in day -1, which becomes index 6, Sunday; minute 1500 lies in day 1, Tuesday.
  const int day = floor_mod(floor_div(minutes, 1440), 7);
  const int h = floor_mod(floor_div(minutes, 60), 24);
  const int mi = floor_mod(minutes, 60);
  // Hours 0 and 12 both show as 12, so the am or pm key is chosen from h, not from shown.
  const int shown = h % 12 == 0 ? 12 : h % 12;
  v_snprintf0(out, size, "<color value=%x>%s   %02d : %02d %s<color value=FFFFFFFF>", colour, weekday_keys[day], shown,
              mi, h < 12 ? "@@ui_am@@" : "@@ui_pm@@");
}

void format_duration(int minutes, char* out, size_t size) {
  if (minutes < 0) minutes = 0;
  // Whole days, not the weekday: eight days read "8".
  const int d = minutes / 1440;
  // 1505 minutes give d 1, h 25 % 24 = 1 and mi 5.
  const int h = (minutes / 60) % 24;
  const int mi = minutes % 60;
  if (d == 0)
    v_snprintf0(out, size, "%02d : %02d", h, mi);
  else
    v_snprintf0(out, size, "%d %s   %02d : %02d", d, d == 1 ? "@@ui_day@@" : "@@ui_days@@", h, mi);
}
