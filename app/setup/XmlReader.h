#pragma once
// A small, forgiving XML reader: a file becomes a tree of elements with
// names, texts, attributes and the comments met before each element. It
// checks little (closing tags are not matched) and reports what it cannot
// read with Norwegian messages. Texts end in Windows-1252; a document that
// declares UTF-8 is converted. No Qt.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/core/KorError.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"

namespace penvik {

class TXMLDoc;

// Raises the name error unless `name` may name an element or attribute.
void ValidateXmlName(std::string_view name);

class TXMLElement {
 public:
  TXMLElement(TXMLDoc* document, const std::vector<std::string>* attributes, std::string_view value,
              std::string_view name, TXMLElement* parent);
  TXMLElement(const TXMLElement&) = delete;
  TXMLElement& operator=(const TXMLElement&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Text() const { return text_; }
  TXMLDoc* Document() const { return document_; }
  TXMLElement* Parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TXMLElement* Child(int index) const { return children_.at(index).get(); }
  // Lines "name=value" in document order.
  const std::vector<std::string>& Attributes() const { return attributes_; }
  const std::vector<std::string>& Comments() const { return comments_; }
  bool IsCData() const { return cdata_; }

  TXMLElement* AddChild(std::string_view name, std::string_view value);
  // The n-th (from 0) child of exactly this name; -1 when there is none.
  int IndexOfChild(std::string_view name, int n = 0) const;
  // Follows a path of names separated by "\"; missing elements are made on the way.
  TXMLElement* FindPath(std::string_view path);
  // The text; unassigned when empty.
  kor::Variant GetValue() const;
  void SetText(std::string_view value) { text_ = value; }
  void SetCData(bool flag) { cdata_ = flag; }
  int IndexOfAttribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);

 private:
  friend class TXMLDoc;
  std::string name_;
  std::string text_;
  TXMLDoc* document_;
  TXMLElement* parent_;
  std::vector<std::unique_ptr<TXMLElement>> children_;
  std::vector<std::string> attributes_;
  std::vector<std::string> comments_;
  bool cdata_ = false;
};

class TXMLDoc {
 public:
  TXMLDoc() = default;
  TXMLDoc(const TXMLDoc&) = delete;
  TXMLDoc& operator=(const TXMLDoc&) = delete;

  TXMLElement* Root() const { return root_.get(); }
  bool IsUtf8() const { return utf8_; }
  bool IsLoading() const { return loading_; }
  const std::string& DocType() const { return docType_; }

  // A file that cannot be opened raises the stream error.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(kor::Stream& stream);
  void Clear() { root_.reset(); }
  // Builds the tree from the text; a failure leaves what was built so far.
  void Parse(std::string_view text);
  // Entities and line breaks of a text or attribute value (all breaks end as
  // one carriage return); UTF-8 to Windows-1252 when the document is UTF-8.
  std::string DecodeXmlText(std::string_view text) const;

 private:
  std::string FromUtf8(std::string_view text) const;

  std::unique_ptr<TXMLElement> root_;
  bool utf8_ = false;
  bool loading_ = false;
  std::string docType_;
  // The stream's byte-order mark already turned the text into Windows-1252.
  bool alreadyConverted_ = false;
};

}  // namespace penvik
