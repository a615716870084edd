/*
 * Passes the whole command line on and exits with RunOldVmHost's result.
 */
#include "crvdbkjv/OldVmHost.h"

int main(int argc, char** argv) { return launchers::RunOldVmHost(argc, argv); }
