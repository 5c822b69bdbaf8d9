#pragma once

// For benchmarks that compare keeping memory with giving it back: true makes
// every rest give back all freed memory, as if the working size were zero.
void giveBackFreedMemoryAtEveryRest(bool always);
