/*
 * Program entry of the completion helper; main passes its arguments straight through.
 */
#include "app/completion_helper.h"

int main(int argc, char** argv) { return tarnvel::RunCompletionHelper(argc, argv); }
