def fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
def pos(n) if n < 0 then error("negative") end return [n * 2, -n, !n, n / 3 >= g] end
def late(c) if c then g = 2 elsif not c and 1 or nil then 3 else error(c) end g end
g = 1.5
[fib(5), pcall(pos, -1), pos(2), late(false), pcall(late, true), load("g % 2", "c")()]
