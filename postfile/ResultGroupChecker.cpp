/*
 * Gathers one node's values from several typed calls into a single row and hands it to the output
 * file once the last expected type arrives. The types are pushed first, in order; each AddValues
 * call is then checked against the type at the current position. Reset leaves the pending row
 * alone; PreparePendingRow empties it.
 */
#include "postfile/ResultGroupChecker.h"

#include <cstdio>
#include <string>

#include "postfile/PostFile.h"
#include "postfile/RecordTypes.h"

ResultGroupChecker::ResultGroupChecker() { types_.reserve(10); }

void ResultGroupChecker::Reset() {
  types_.clear();
  position_ = 0;
  firstSum_ = 0;
  lastSum_ = 0;
}

void ResultGroupChecker::PushType(int type) {
  if (types_.size() == types_.capacity()) types_.reserve(types_.capacity() + 10);
  types_.push_back(type);
  int first = 0;
  int last = 0;
  ResultTypeDims(type, &first, &last);
  firstSum_ += first;
  lastSum_ += last;
}

void ResultGroupChecker::PreparePendingRow() {
  if (lastSum_ > 0) row_.reserve(static_cast<std::size_t>(lastSum_));
  row_.clear();
}

// On a mismatch the partial row of the node is dropped and the next value
// starts a new row, so the position stays within the descriptions and the
// row within the group's size.
int ResultGroupChecker::CheckType(int type) {
  if (types_.empty()) {
    std::printf("error expected '' instead of '%s'\n", ResultTypeText(type, 0));
    return -1;
  }
  const int expected = types_[static_cast<std::size_t>(position_)];
  if (expected != type) {
    // Copied because the second ResultTypeText call below overwrites the shared buffer.
    const std::string expectedName = ResultTypeText(expected, 0);
    std::printf("error expected '%s' instead of '%s'\n", expectedName.c_str(),
                ResultTypeText(type, 0));
    position_ = 0;
    row_.clear();
    return -1;
  }
  ++position_;
  if (position_ == static_cast<int>(types_.size())) {
    // Wraps round so that the next value starts the following node's row.
    position_ = 0;
    return 1;
  }
  return 0;
}

int ResultGroupChecker::AddValues(int type, int id, int n, const double* values) {
  const int check = CheckType(type);
  if (check == -1) return -1;
  for (int i = 0; i < n; ++i) row_.push_back(values[i]);
  // The row carries the id of the call that completes it; ids of earlier calls are not compared.
  return check == 1 ? FlushRow(id) : 0;
}

int ResultGroupChecker::FlushRow(int id) {
  // Without an output the row counts as a failed write and is still dropped.
  const int result =
      output_ ? output_->WriteValues(id, static_cast<int>(row_.size()), row_.data()) : 1;
  row_.clear();
  return result != 0 ? 1 : 0;
}
