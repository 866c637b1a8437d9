a = [3, 1.5, "x", true]; m = map_new(); i = 0
while i != 3 do table_set(m, i, a[i]) table_insert(a, 0, m) a = a + [i] i = i + 1 end
table_set(a, 12, a) table_sort(a) table_remove(a, 1) table_insert(a, keys(m))
puts(table_concat(a, ","), a == [m], m["1"], len(m), keys(a))
