n = to_number("-7fffffffffffffff", 16) - 1
print(math_floor(2.5), math_ceil(n), math_abs(n), math_min(1, 2.0), math_max(n, 3), n % -1)
[math_sin(1), math_cos(n), math_rad(2), math_log(0), math_sqrt(-1), to_number("1e3"), time_ms(), collect_garbage()]
