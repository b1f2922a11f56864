#ifndef QUENVAR_POSTFILE_RESULTGROUPCHECKER_H
#define QUENVAR_POSTFILE_RESULTGROUPCHECKER_H

#include <vector>

class CPostFile;

// Collects the values that a result group receives for one node, checks
// them against the group's result descriptions in order, and writes them as
// one row when the last description's values have arrived. It reads the
// record types and writes to the file it is given; the writer drives it.
class ResultGroupChecker {
public:
  ResultGroupChecker();

  void SetOutput(CPostFile* output) { output_ = output; }
  CPostFile* GetOutput() const { return output_; }

  // Forgets the descriptions of the previous group.
  void Reset();
  // Appends an expected result type and adds its allowed dimensions to the sums.
  void PushType(int type);
  // Sizes the pending row for the sum of the last allowed dimensions and empties it.
  void PreparePendingRow();
  // -1 on a mismatch (with a message on standard output), 1 when the row of
  // the group is complete, 0 otherwise.
  int CheckType(int type);
  // Checks the type, appends the values, and writes the row when complete.
  int AddValues(int type, int id, int n, const double* values);
  // Writes the pending row with the id and empties it; 1 when the write failed.
  int FlushRow(int id);

  int GetTypeCount() const { return static_cast<int>(types_.size()); }
  int GetFirstDimensionSum() const { return firstSum_; }
  int GetLastDimensionSum() const { return lastSum_; }
  int GetPendingCount() const { return static_cast<int>(row_.size()); }

private:
  std::vector<double> row_;  // pending row
  int firstSum_ = 0;         // sum of the first allowed dimensions
  int lastSum_ = 0;          // sum of the last allowed dimensions
  CPostFile* output_ = nullptr;  // not owned: the writer's result file
  std::vector<int> types_;   // expected result types, in order
  int position_ = 0;         // index of the next expected type
};

#endif
