#pragma once
// A small document reader for the tests: copies the body of a document and
// reads each field's computed result, in a group of its own, where the field
// stood. WriteDocument then gives the computed document.
#include <string>
#include <vector>

#include "rtf/parse/RtfFileParser.h"

namespace report::test {

class TCopyReader : public rtf::TRtfFileParser {
 public:
  void GroupOpen(rtf::TRtfTokenizer& tokenizer) override {
    body_.push_back('{');
    open_.push_back(body_.size());
    copied_.push_back(true);
    rtf::TRtfFileParser::GroupOpen(tokenizer);
  }
  bool HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) override {
    if (tokenizer.IsControlWord("field")) {
      rtf::TRtfFieldParser field;
      field.Parse(tokenizer);
      if (FFieldComputer) FFieldComputer->ComputeField(*this, field);
      const std::string result = field.Result ? field.Result->GetText() : std::string();
      Results.push_back(result);
      // The result is read in place, as RTF of the document.
      rtf::TRtfStringStream stream(result);
      stream.SetPosition(0);
      rtf::TRtfTokenizer resultTokens(&stream);
      Parse(resultTokens);
      return true;
    }
    if (rtf::TRtfFileParser::HandleDestination(tokenizer, starred)) {
      // A header table: read, not copied.
      body_.resize(open_.back() - 1);
      copied_.back() = false;
      return true;
    }
    return false;
  }
  void GroupClose(rtf::TRtfTokenizer&) override {
    if (copied_.back()) body_.push_back('}');
    copied_.pop_back();
    open_.pop_back();
  }
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override {
    if (rtf::TRtfFileParser::HandleControl(tokenizer)) return true;
    body_ += tokenizer.Text();
    if (tokenizer.Text().back() != ' ') body_ += ' ';
    return true;
  }
  void HandleText(rtf::TRtfTokenizer& tokenizer) override {
    const unsigned char c = tokenizer.TextByte();
    if (c == '\\' || c == '{' || c == '}') body_ += '\\';
    if (c >= 128) {
      static const char hex[] = "0123456789abcdef";
      body_ += "\\'";
      body_ += hex[c >> 4];
      body_ += hex[c & 15];
    } else {
      body_ += static_cast<char>(c);
    }
  }
  void HandleUserProps(rtf::TUserPropsParser& props) override {
    if (FFieldComputer) FFieldComputer->RunExecSqlProperty(props, *this);
  }
  void ReleaseDocument() override {
    body_.clear();
    Results.clear();
    ReleaseHeader();
  }

  std::string Body() const { return body_; }
  std::string Document() {
    kor::MemoryStream body(body_), out;
    WriteDocument(body, out);
    return out.Data();
  }

  // Each field's result in document order.
  std::vector<std::string> Results;

 private:
  std::string body_;
  std::vector<size_t> open_;
  std::vector<bool> copied_;
};

}  // namespace report::test
