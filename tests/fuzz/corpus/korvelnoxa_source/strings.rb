s = 'ab-12 \'c\'\n' # text
while len(s) <= 200 && s > "" s = s + to_s(1) + s[0] + string_upper(s) end
puts(string_sub(s, 2, -3), string_find(s, "%d+"), string_match(s, "(%a+)%-(%d+)"), string_gmatch(s, "b"))
[string_byte(s, 1, 3), string_format("%d %f %s%%", 1, 2, nil), string_gsub(s, "%d", "#"), utf8_len(s)]
