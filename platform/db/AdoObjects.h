#pragma once
// Database objects as templates reach them late-bound, on SQLite:
//   connection  "Open"(text): "Data Source=<file>" of the text, or the whole
//               text, names an existing database file (never created)
//   command     "ActiveConnection", "CommandText", "Execute"([sql], [values])
//   record set  "EOF", "MoveNext", "Fields" -> "Count", "Item"(i) -> "Name",
//               "Value", "Visible"
// A command runs exactly one statement; values are bound to ?1, ?2 ... and a
// named parameter left without a value binds NULL. Columns declared DATE,
// TIME, DATETIME or TIMESTAMP holding ISO text read as date-times, BOOLEAN
// ones as Booleans. Texts are Windows-1252 inside, UTF-8 in the database.
#include <memory>
#include <string>
#include <vector>

#include "library/objects/PropertyLists.h"
#include "library/objects/Variant.h"

namespace platform::db {

struct TDbHandle;

class TDbConnection : public kor::TDispatchObjectNew {
  KOR_CLASS(TDbConnection, kor::TDispatchObjectNew)
 public:
  kor::Variant Open();
  kor::Variant Close();
  // Opens directly (the script-free form of "Open").
  void OpenDatabase(const std::string& connectionText);
  std::shared_ptr<TDbHandle> Handle() const { return handle_; }

 private:
  std::shared_ptr<TDbHandle> handle_;
};

class TDbCommand : public kor::TDispatchObjectNew {
  KOR_CLASS(TDbCommand, kor::TDispatchObjectNew)
 public:
  kor::Variant Execute();
  // Runs one statement with values bound to ?1, ?2 ...; a record set.
  kor::Variant Run(const std::string& sql, const std::vector<kor::Variant>& values);

  kor::Variant ActiveConnection;
  std::string CommandText;
};

struct TDbColumnData {
  std::vector<std::string> names;
  std::vector<std::vector<kor::Variant>> rows;
};

class TDbField : public kor::TDispatchObjectNew {
  KOR_CLASS(TDbField, kor::TDispatchObjectNew)
 public:
  std::string Name;
  kor::Variant Value;
  bool Visible = true;
};

class TDbFields : public kor::TDispatchObjectNew {
  KOR_CLASS(TDbFields, kor::TDispatchObjectNew)
 public:
  TDbFields() = default;
  TDbFields(std::shared_ptr<TDbColumnData> data, size_t row) : data_(std::move(data)), row_(row) {}
  int32_t GetCount() const;
  kor::Variant Item();

 private:
  std::shared_ptr<TDbColumnData> data_;
  size_t row_ = 0;
};

class TDbRecordset : public kor::TDispatchObjectNew {
  KOR_CLASS(TDbRecordset, kor::TDispatchObjectNew)
 public:
  TDbRecordset() = default;
  explicit TDbRecordset(std::shared_ptr<TDbColumnData> data) : data_(std::move(data)) {}
  bool GetEOF() const;
  kor::Variant MoveNext();
  kor::Variant GetFields();

 private:
  std::shared_ptr<TDbColumnData> data_;
  size_t row_ = 0;
};

// Registers "ADODB.Connection" and "ADODB.Command" with the base library's
// objects-by-name table; calling it again does no harm.
void RegisterAdoClasses();

}  // namespace platform::db
