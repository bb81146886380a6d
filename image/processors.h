// The processors this process may run on, which every choice of threads of
// the image pipeline goes by.
#pragma once

// At least 1.
int ProcessorsAvailable();
