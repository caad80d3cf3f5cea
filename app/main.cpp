#include "app/process_entry.h"
#include "vex/sys/process.h"

// The process ends itself: streams are flushed and no global destructors run.
int main(int argc, char** argv) { Vex::TerminateProcess(RunProcessEntry(argc, argv)); }
