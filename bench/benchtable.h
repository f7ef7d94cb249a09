#ifndef BENCHTABLE_H
#define BENCHTABLE_H

// The table of hole shapes x textures: one benchmark per row, registered at
// start-up, and a summary printed after the run.
namespace BenchTable {

void registerRows();
void printSummary();

} // namespace BenchTable

#endif
