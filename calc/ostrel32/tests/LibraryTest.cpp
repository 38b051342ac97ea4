#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ostrel32.h"
#include "testsupport/sys/PlainNumber.h"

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

namespace rates {

struct Flow {
  int day;  // 30-day months from the first flow
  double amount;
};

// "DD.MM.YY" as days on 30-day months; `next` takes the calendar day after it.
int Days360(const std::string& date, bool next = false) {
  int d = std::stoi(date.substr(0, 2)), m = std::stoi(date.substr(3, 2)), y = std::stoi(date.substr(6, 2));
  if (next) {
    static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = m == 2 && y % 4 == 0 ? 29 : kLengths[m - 1];
    if (++d > length) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  return y * 360 + m * 30 + d;
}

double Number(std::string text) {
  std::string plain;
  for (char c : text)
    if (c != '.') plain += c == ',' ? '.' : c;
  return penvik::testing::PlainNumber(plain);
}

// The flows of a course as the customer sees them: the opening balance, each
// deposit and withdrawal on its date, and the closing balance taken out the
// day after the closing row's date, all in whole kroner.
std::vector<Flow> FlowsOf(const std::string& course) {
  std::vector<Flow> flows;
  std::size_t at = 0;
  while (at < course.size()) {
    std::size_t end = course.find('\n', at);
    if (end == std::string::npos) end = course.size();
    const std::string row = course.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> f;
    for (std::size_t p = 0, q; p <= row.size(); p = q + 1) {
      q = row.find(';', p);
      if (q == std::string::npos) q = row.size();
      f.push_back(row.substr(p, q - p));
    }
    if (f.size() < 5) continue;
    const double amount = std::nearbyint(Number(f[3]));
    if (f[0] == "S" || f[0] == "I" || f[0] == "U")
      flows.push_back({Days360(f[1]), f[0] == "S" ? std::nearbyint(Number(f[4])) : amount});
    else if (f[0] == "A")
      flows.push_back({Days360(f[1], true), -std::nearbyint(Number(f[4]))});
  }
  return flows;
}

// The flows' value at the first flow's date at a yearly rate in percent.
double ValueAt(const std::vector<Flow>& flows, double rate) {
  double sum = 0;
  for (const Flow& f : flows) sum += f.amount * std::pow(1 + rate / 100, -(f.day - flows.front().day) / 360.0);
  return sum;
}

// Yearly rate in percent that makes the flows worth nothing, by bisection
// between two rates whose values differ in sign.
double RateBetween(const std::vector<Flow>& flows, double low, double high) {
  auto value = [&](double rate) { return ValueAt(flows, rate); };
  EXPECT_LT(value(low) * value(high), 0) << "no rate between " << low << " and " << high;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    (value(middle) * value(low) > 0 ? low : high) = middle;
  }
  return (low + high) / 2;
}

}  // namespace rates

// Funds that lose have flows on which the Newton iteration runs off to the
// factor's bound; their rate still exists, and is found on the same value
// function.
TEST(Ostrel32Library, EffectiveRateFoundWhereTheIterationDoesNotSettle) {
  struct Case {
    const char* what;
    const char* input;
    double low, high;  // where the rate lies
  };
  const Case cases[] = {
      {"fund at -18 %", "STARTDTO=01.03.27\r\nSTOPDTO=01.03.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nAVKASTNING=-18", -25, -10},
      {"fund at -20 %", "STARTDTO=01.03.27\r\nSTOPDTO=01.03.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nAVKASTNING=-20", -25, -10},
      {"fund at -40 %", "STARTDTO=01.03.27\r\nSTOPDTO=01.03.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nAVKASTNING=-40", -50, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QIHandle h = QIinitialize();
    ASSERT_EQ(QIinput(h, c.input), 0);
    int16_t code = -1;
    const std::string rate = Get(h, "EFFRNT", &code);
    EXPECT_EQ(code, 0);
    const std::string course = Get(h, "FORLOP", &code, 60000);
    ASSERT_EQ(code, 0);
    const double model = rates::RateBetween(rates::FlowsOf(course), c.low, c.high);
    ASSERT_FALSE(rate.empty());
    EXPECT_NEAR(rates::Number(rate), model, 2e-3) << rate;
    QIterminate(h);
  }
}

// Field `n` (from 0) of a course row "X;date;date;amount;balance;".
std::string Field(const std::string& row, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) at = row.find(';', at) + 1;
  return row.substr(at, row.find(';', at) - at);
}

// A rate as EFFRNT writes it: three decimals after a comma.
std::string ThreeDecimals(double rate) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f", rate);
  std::string written = text;
  for (char& c : written)
    if (c == '.') c = ',';
  return written == "-0,000" ? "0,000" : written;
}

// Accounts and funds whose value falls: the rate their flows have, to every
// decimal EFFRNT writes, as a bisection on the customer's flows finds it.
// Near a loss the iteration stops with the factor still off; the rate must
// not be. Rates that gain are there to stay as they were.
TEST(Ostrel32Library, EveryRateIsRightToItsLastDecimal) {
  struct Case {
    std::string what, input;
    double low, high;  // where the rate lies
  };
  std::vector<Case> cases = {
      {"account at -15,27 %, 4 600 a month",
       "STARTDTO=01.07.28\r\nSTOPDTO=01.07.29\r\nRENTE=-15,27\r\nINNGSALD=58600\r\nFRADTO=11.07.28\r\nSPBELOP=4600\r\n"
       "INTRVAL=1",
       -30, 0},
      {"one deposit losing a tenth", "STARTDTO=02.01.27\r\nSTOPDTO=02.01.28\r\nINNGSALD=1000\r\nRENTE=-10,536", -30, 0},
      {"account at -2 %", "STARTDTO=01.03.27\r\nSTOPDTO=01.03.32\r\nINNGSALD=10000\r\nSPBELOP=500\r\nINTRVAL=1\r\nRENTE=-2",
       -10, 0},
      {"fund at -3,5 %",
       "STARTDTO=01.01.27\r\nSTOPDTO=01.01.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nAVKASTNING=-3,5", -10, 0},
      {"fund at -18 %",
       "STARTDTO=01.03.27\r\nSTOPDTO=01.03.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nAVKASTNING=-18", -25, 0},
      {"fund at -40 %",
       "STARTDTO=01.03.27\r\nSTOPDTO=01.03.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nAVKASTNING=-40", -50, 0},
      {"account at 3,5 %", "STARTDTO=01.01.27\r\nSTOPDTO=01.01.37\r\nINNGSALD=25000\r\nSPBELOP=1500\r\nINTRVAL=1\r\nRENTE=3,5",
       0, 10},
      {"fund at 7 %", "STARTDTO=01.01.27\r\nSTOPDTO=01.01.32\r\nINNGSALD=5000\r\nSPBELOP=700\r\nINTRVAL=1\r\nAVKASTNING=7",
       0, 20},
  };
  // Sets an office might type: a start within a year, a year to ten, an
  // opening balance, a monthly amount from a day of the first month, a rate
  // or a return from -30 % to 10 %.
  std::uint32_t seed = 139;
  auto next = [&](int below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
  };
  for (int i = 0; i < 40; ++i) {
    const int month = 1 + next(12), day = 1 + next(28), years = 1 + next(10);
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    const std::string start = "01." + two(month) + ".28", from = two(day) + "." + two(month) + ".28",
                      stop = "01." + two(month) + "." + two(28 + years);
    const int hundredths = next(4000) - 3000;
    const std::string rate = std::string(hundredths < 0 ? "-" : "") + std::to_string(std::abs(hundredths) / 100) +
                             "," + two(std::abs(hundredths) % 100);
    const std::string input = "STARTDTO=" + start + "\r\nSTOPDTO=" + stop +
                              "\r\nINNGSALD=" + std::to_string(1000 * next(100)) + "\r\nFRADTO=" + from +
                              "\r\nSPBELOP=" + std::to_string(100 * (1 + next(60))) + "\r\nINTRVAL=1\r\n" +
                              (next(2) ? "RENTE=" : "AVKASTNING=") + rate;
    cases.push_back({"set " + std::to_string(i) + ": " + input, input, -60, 60});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QIHandle h = QIinitialize();
    ASSERT_EQ(QIinput(h, c.input.c_str()), 0);
    int16_t code = -1;
    const std::string rate = Get(h, "EFFRNT", &code);
    ASSERT_EQ(code, 0);
    const std::string course = Get(h, "FORLOP", &code, 60000);
    ASSERT_EQ(code, 0);
    std::vector<rates::Flow> flows = rates::FlowsOf(course);
    ASSERT_GE(flows.size(), 2u);
    const double model = rates::RateBetween(flows, c.low, c.high);
    // A closing balance the course writes with 50 øre may lie a hair either
    // side of the half: the engine's whole krone is then the other one.
    const std::size_t closing = course.rfind("\nA;");
    ASSERT_NE(closing, std::string::npos);
    const double balance = rates::Number(Field(course.substr(closing + 1), 4));
    if (std::fabs(balance - std::trunc(balance)) == 0.5 && rate != ThreeDecimals(model)) {
      flows.back().amount = -(std::nearbyint(balance) == std::floor(balance) ? std::ceil(balance) : std::floor(balance));
      EXPECT_EQ(rate, ThreeDecimals(rates::RateBetween(flows, c.low, c.high))) << model;
    } else {
      EXPECT_EQ(rate, ThreeDecimals(model)) << model;
    }
    QIterminate(h);
  }
}

// Flows that no rate makes worth nothing: an account drawn from 100 000 into
// debit by 1 500 a month on the default account type's rates, and money in,
// twice as much out, and the debit paid back with its interest. That is said
// of the rate alone; the totals stand.
TEST(Ostrel32Library, FlowsWithoutARateKeepTheirTotals) {
  // 10 000 on the account and 1 000 a month from February, on the bank's debit terms.
  const std::string saving =
      "STARTDTO=01.01.27\r\nSTOPDTO=01.01.30\r\nINNGSALD=10000\r\nFRADTO#0=01.02.27\r\nSPBELOP#0=1000\r\nINTRVAL#0=1\r\n"
      "RENTE=1\r\nDBTRNT=12,5\r\nKAPITAL=12\r\nRNTBROEK=365/360\r\n";
  struct Case {
    const char* what;
    std::string input;
    const char* closing;
    const char* withdrawn;
  };
  const Case cases[] = {
      {"account into debit",
       "STARTDTO=01.03.27\r\nSTOPDTO=01.03.37\r\nINNGSALD=100000\r\nFRADTO=01.03.27\r\nSPBELOP=-1500\r\nINTRVAL=1\r\n"
       "RENTE=1\r\nDBTRNT=12,5\r\nKAPITAL=12\r\nRNTBROEK=365/360",
       nullptr, "180000"},
      {"overdraft paid back", "STARTDTO=01.01.28\r\nSTOPDTO=01.01.29\r\nINNGSALD=1000\r\nFRADTO=01.07.28\r\nSPBELOP=-2000\r\n"
       "INTRVAL=0\r\nDBTRNT=10\r\nKAPITAL=13\r\nRNTBROEK=360/360", "-1050", "2000"},
      // Accounts saving 1 000 a month taken into debit by one withdrawal:
      // the iteration runs off to the factor's bound, and no rate lies below it.
      {"200 000 taken out in 2029", saving + "FRADTO#1=01.06.29\r\nSPBELOP#1=-200000\r\nINTRVAL#1=0", nullptr, "200000"},
      {"60 000 taken out in 2028", saving + "FRADTO#1=01.04.28\r\nSPBELOP#1=-60000\r\nINTRVAL#1=0", nullptr, "60000"},
      {"120 000 taken out in 2029", saving + "FRADTO#1=01.02.29\r\nSPBELOP#1=-120000\r\nINTRVAL#1=0", nullptr, "120000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QIHandle h = QIinitialize();
    ASSERT_EQ(QIinput(h, c.input.c_str()), 0);
    int16_t code = -1;
    const std::string course = Get(h, "FORLOP", &code, 60000);
    ASSERT_EQ(code, 0);
    // The model finds no rate either: the flows keep one sign of value.
    const std::vector<rates::Flow> flows = rates::FlowsOf(course);
    for (double rate = -99; rate <= 1000; rate += rate < 50 ? 0.25 : 5)
      ASSERT_GT(rates::ValueAt(flows, rate), 0) << rate;
    EXPECT_EQ(Get(h, "EFFRNT", &code), "");
    EXPECT_EQ(code, 1016);
    EXPECT_EQ(QIgetcurrenterror(h), 0);
    const std::string closing = Get(h, "SluttSaldo", &code);
    EXPECT_EQ(code, 0);
    EXPECT_LT(rates::Number(closing), 0);
    if (c.closing) {
      EXPECT_EQ(closing, c.closing);
    }
    EXPECT_EQ(Get(h, "SluttUt", &code), c.withdrawn);
    EXPECT_EQ(code, 0);
    QIterminate(h);
  }
  char text[200];
  QIgeterror(1016, text, sizeof text);
  EXPECT_STREQ(text, "Effektiv rente kan ikke beregnes for disse innskuddene og uttakene: ingen rente gir dem verdien null");
}

}  // namespace
