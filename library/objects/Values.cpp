/*
 * Stores a growable series of doubles and a set of such series whose maxima and column sums come
 * from each series' Count, Get and MaxValue. TValues keeps every place from Count up to Capacity
 * at 0, and SetCount restores this after each change, so a lengthened series reads 0.
 */
#include "library/objects/Values.h"

#include <algorithm>

#include "library/objects/KorClass.h"

namespace kor {

namespace {
constexpr int kGrowStep = 50;
constexpr int kSpareBeforeShrink = 100;
}  // namespace

int TValues::Add(double value) {
  // A new series has one place, so the first Add needs no growth and the second grows to 51
  // places; the return value is the new value's index.
  if (count_ == Capacity()) items_.resize(items_.size() + kGrowStep, 0.0);
  items_[count_] = value;
  return count_++;
}

double TValues::Get(int index) const {
  if (index < 0 || index >= count_) RaiseListIndexError(index);
  return items_[index];
}

void TValues::SetCount(int count) {
  if (count < 0) RaiseListIndexError(count);
  if (count == count_) return;
  count_ = count;
  int capacity = Capacity();
  // Grows in 50-place steps, so capacity 51 with count 120 becomes 151; shrinking to count 10 from
  // 151 places keeps 60.
  if (count > capacity) {
    while (capacity < count) capacity += kGrowStep;
    items_.resize(capacity, 0.0);
  } else if (capacity - count > kSpareBeforeShrink) {
    items_.resize(count + kGrowStep);
    items_.shrink_to_fit();
  }
  std::fill(items_.begin() + count, items_.end(), 0.0);
}

void TValues::Assign(const TValues* other) {
  if (!other) {
    Clear();
    return;
  }
  if (other == this) return;
  SetCount(other->count_);
  std::copy(other->items_.begin(), other->items_.begin() + other->count_, items_.begin());
}

double TValues::Sum() const {
  double sum = 0;
  for (int i = 0; i < count_; ++i) sum += items_[i];
  return sum;
}

double TValues::MaxValue() const {
  if (count_ == 0) return 0;
  return *std::max_element(items_.begin(), items_.begin() + count_);
}

void TValuesSet::Add(const TValues& values) {
  auto copy = std::make_unique<TValues>();
  copy->Assign(&values);
  series_.push_back(std::move(copy));
}

TValues& TValuesSet::Get(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return *series_[index];
}

const TValues& TValuesSet::Get(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return *series_[index];
}

int TValuesSet::MaxLength() const {
  int length = 0;
  for (const auto& s : series_) length = std::max(length, s->Count());
  return length;
}

double TValuesSet::MaxValue() const {
  // Seeding from series 0 makes an empty set raise; an empty series counts as 0 in the maximum.
  double max = Get(0).MaxValue();
  for (const auto& s : series_) max = std::max(max, s->MaxValue());
  return max;
}

double TValuesSet::ColumnSum(int index) const {
  double sum = 0;
  for (const auto& s : series_)
    if (index >= 0 && s->Count() > index) sum += s->Get(index);
  return sum;
}

double TValuesSet::MaxColumnSum() const {
  int length = MaxLength();
  // With no values no series is longer than 0, so this gives 0; for series {1, 2} and {5} the
  // column sums 6 and 2 give 6.
  if (length == 0) return ColumnSum(0);
  double max = ColumnSum(0);
  for (int i = 1; i < length; ++i) max = std::max(max, ColumnSum(i));
  return max;
}

}  // namespace kor
