/*
 * Hands argc and argv to RunTarnvel and returns its exit status.
 */
#include "app/tarnvel.h"

int main(int argc, char** argv) { return tarnvel::RunTarnvel(argc, argv); }
