// All the memory that one run of a fuzz target changes: the blocks it allocates and the program's variables.
#pragma once

namespace fuzzing {

void startRecordingMemory();

// Stops recording. Gives a block that is left although no variable and no other such block points to it, or
// null. What a cycle keeps alive is always pointed to.
void* findLeak();

// Stops recording, frees what the run left, and gives the variables their first values.
void resetMemory();

} // namespace fuzzing
