#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "ostrel32.h"

namespace {

std::string Get(QIHandle h, const char* name, int16_t* code = nullptr, uint16_t length = 4096) {
  std::string buffer(length, '\0');
  const int16_t rc = QIgetresult(h, name, 0, buffer.data(), length);
  if (code) *code = rc;
  return buffer.c_str();
}

TEST(Ostrel32Library, VersionRecord) {
  EXPECT_GE(QIgetversion(), 493);
  const QIHandle h = QIinitialize();
  ASSERT_NE(h, 0u);
  std::string digits;
  for (char c : Get(h, "VERSJON"))
    if (c >= '0' && c <= '9') digits += c;
  EXPECT_EQ(std::stoi(digits), QIgetversion());
  QIterminate(h);
}

TEST(Ostrel32Library, CalcValidFollowsInputsAndCourses) {
  const QIHandle h = QIinitialize();
  ASSERT_EQ(QIinput(h, "STARTDTO=01.01.21;INNGSALD=1000;RENTE=3"), 0);
  EXPECT_EQ(QIcalcvalid(h), 0);
  EXPECT_EQ(Get(h, "SluttSaldo"), "1030");
  EXPECT_EQ(QIcalcvalid(h), 1);
  Get(h, "FORLOP");
  EXPECT_EQ(QIcalcvalid(h), 1);
  QIinput(h, "RENTE=4");
  EXPECT_EQ(QIcalcvalid(h), 0);
  EXPECT_EQ(QIgetcurrenterror(h), 0);
  QIterminate(h);
}

TEST(Ostrel32Library, ErrorsAndTheirTexts) {
  const QIHandle h = QIinitialize();
  EXPECT_EQ(QIinput(h, "RENTE=101"), 1013);
  EXPECT_EQ(QIgetcurrenterror(h), 1013);
  int16_t code = 0;
  Get(h, "SluttSaldo", &code);
  EXPECT_EQ(code, 1013);
  char text[10];
  std::memset(text, 'x', sizeof text);
  QIgeterror(1001, text, sizeof text);
  EXPECT_STREQ(text, "Startdato");
  QIgeterror(1001, text, 0);  // nothing written
  EXPECT_STREQ(text, "Startdato");
  QIgeterror(1001, nullptr, 100);
  QIterminate(h);
}

// "Beregn til" on the packed range's last day would end the day after it,
// which no date is: refused as a stop date the engine cannot take.
TEST(Ostrel32Library, TheLastPackedDayIsNoEndDate) {
  struct Row {
    const char* stop;
    int16_t error;
    const char* end;
  } rows[] = {
      {"30.10.2150", 0, "31.10.2150"},  // the day after the end date, as always
      {"31.10.2150", 1004, ""},
      {"01.11.2150", 1004, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stop);
    const QIHandle h = QIinitialize();
    EXPECT_EQ(QIinput(h, (std::string("STARTDTO=01.01.2150;INNGSALD=1000;RENTE=3;STOPDTO=") + row.stop).c_str()),
              row.error);
    int16_t code = -1;
    const std::string end = Get(h, "Sluttdato", &code);
    EXPECT_EQ(code, row.error);
    if (row.error == 0) {
      EXPECT_EQ(end, row.end);
    }
    QIterminate(h);
  }
}

// A handle freed on one thread while another thread calculates with it: the
// running call ends normally, later calls are refused.
TEST(Ostrel32Library, TerminateWhileAnotherThreadCalculates) {
  for (int round = 0; round < 20; ++round) {
    const QIHandle h = QIinitialize();
    ASSERT_EQ(QIinput(h, "STARTDTO=01.01.81;STOPDTO=31.12.2149;INNGSALD=1000;RENTE=3;FRADTO=01.02.81;"
                         "SPBELOP=100;INTRVAL=1"),
              0);
    std::atomic<bool> started{false};
    std::thread worker([&] {
      std::string buffer(65535, '\0');
      for (int i = 0; i < 50; ++i) {
        const int16_t code = QIgetresult(h, "FORLOP", 0, buffer.data(), 65535);
        started = true;
        if (code == QI_ERROR_INVALID_HANDLE) break;
        EXPECT_EQ(code, 0);
      }
    });
    while (!started) std::this_thread::yield();
    QIterminate(h);
    worker.join();
    int16_t code = 0;
    Get(h, "SluttSaldo", &code);
    EXPECT_EQ(code, QI_ERROR_INVALID_HANDLE);
  }
}

TEST(Ostrel32Library, ClonesAreIndependent) {
  const QIHandle h = QIinitialize();
  ASSERT_EQ(QIinput(h, "STARTDTO=01.01.21;INNGSALD=1000;BELOPTXT=Spar;SPBELOP=100;INTRVAL=1"), 0);
  Get(h, "SluttSaldo");
  const QIHandle copy = QIinitializeclone(h);
  ASSERT_NE(copy, 0u);
  ASSERT_NE(copy, h);
  EXPECT_EQ(QIcalcvalid(copy), 0);
  QIinput(h, "INNGSALD=5000");
  QIterminate(h);
  EXPECT_EQ(Get(copy, "SluttSaldo"), "2200");
  EXPECT_EQ(Get(copy, "FORLOP").substr(0, 44), "S;01.01.21;01.01.21;1.000,00;1.000,00;\nSpar;");

  const QIHandle failed = QIinitialize();
  QIinput(failed, "STOPDTO=99.99.99");
  const QIHandle failedCopy = QIinitializeclone(failed);
  EXPECT_EQ(QIgetcurrenterror(failedCopy), 1004);
  QIterminate(failed);
  QIterminate(failedCopy);
  QIterminate(copy);
}

TEST(Ostrel32Library, ClearKeepsInputsAndTheLatchedError) {
  const QIHandle h = QIinitialize();
  ASSERT_EQ(QIinput(h, "STARTDTO=01.01.21;INNGSALD=1000;RENTE=3;KAPITAL=13;SPBELOP#4=10"), 0);
  QIclear(h);
  // Defaults are back (monthly capitalisation, line 1 current); inputs stay.
  ASSERT_EQ(QIinput(h, "SPBELOP=50"), 0);
  EXPECT_EQ(Get(h, "SluttInn"), "50");
  QIinput(h, "RENTE=200");
  QIclear(h);
  EXPECT_EQ(QIgetcurrenterror(h), 1013);
  QIterminate(h);
}

TEST(Ostrel32Library, UnknownHandlesAreRefused) {
  const QIHandle h = QIinitialize();
  QIterminate(h);
  QIterminate(h);  // twice is harmless
  EXPECT_EQ(QIinput(h, "RENTE=1"), QI_ERROR_INVALID_HANDLE);
  EXPECT_EQ(QIinput(0, "RENTE=1"), QI_ERROR_INVALID_HANDLE);
  int16_t code = 0;
  Get(h, "SluttSaldo", &code);
  EXPECT_EQ(code, QI_ERROR_INVALID_HANDLE);
  EXPECT_EQ(QIgetcurrenterror(12345), QI_ERROR_INVALID_HANDLE);
  EXPECT_EQ(QIcalcvalid(12345), 0);
  EXPECT_EQ(QIinitializeclone(12345), 0u);
  QIclear(12345);
  // A new handle never takes the number of a freed one.
  EXPECT_NE(QIinitialize(), h);
}

TEST(Ostrel32Library, NullArgumentsAreEmpty) {
  const QIHandle h = QIinitialize();
  EXPECT_EQ(QIinput(h, nullptr), 0);
  EXPECT_EQ(QIgetresult(h, nullptr, 0, nullptr, 100), 0);
  EXPECT_EQ(QIgetresult(h, "FORLOP", 0, nullptr, 100), 1001);  // no start date
  QIterminate(h);
}

}  // namespace
