// Digests of the runtime's results for generated numbers, which the two targets must agree on.
#pragma once

// Writes a line for each operation: its name, and a digest of that many results.
void writeNumberDigests(int rounds);
