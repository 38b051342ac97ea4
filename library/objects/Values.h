#pragma once
// Series of numbers for the charts of a savings course (one value per month
// or year), and the set of series with the maxima and column sums that scale
// a chart's axes.
#include <memory>
#include <vector>

namespace kor {

// Grows in steps of 50 places, which keeps Add cheap for a course of a few
// hundred values; shrinks only when more than 100 places are spare.
class TValues {
 public:
  TValues() : items_(1, 0.0) {}

  int Add(double value);
  // Raises EListError "List index out of bounds (%d)" outside 0 .. Count - 1.
  double Get(int index) const;
  double operator[](int index) const { return Get(index); }
  // Values beyond a shortened count are gone; a lengthened series reads 0 there.
  void SetCount(int count);
  void Clear() { SetCount(0); }
  // No other series clears this one.
  void Assign(const TValues* other);

  int Count() const { return count_; }
  int Capacity() const { return static_cast<int>(items_.size()); }
  int LastIndex() const { return count_ - 1; }
  double Sum() const;
  double MaxValue() const;  // 0 when empty

 private:
  std::vector<double> items_;  // Capacity() places; those from Count() on are 0
  int count_ = 0;
};

// Owns its series.
class TValuesSet {
 public:
  // Appends a copy; the caller keeps its own series.
  void Add(const TValues& values);
  TValues& Get(int index);
  const TValues& Get(int index) const;
  int Count() const { return static_cast<int>(series_.size()); }
  int LastIndex() const { return Count() - 1; }
  void Clear() { series_.clear(); }

  int MaxLength() const;
  // Over all series; an empty set raises the index error of series 0.
  double MaxValue() const;
  // The sum at index i over the series longer than i.
  double ColumnSum(int index) const;
  double MaxColumnSum() const;

 private:
  std::vector<std::unique_ptr<TValues>> series_;
};

}  // namespace kor
