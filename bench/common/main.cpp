// The main of a benchmark program that needs no set-up of its own.
#include "bench/common/guard.h"

int main(int argc, char** argv) { return benchguard::runBenchmarks(argc, argv); }
