// The XML reader: documents read whole, in pieces cut at every place, in random pieces and one
// byte a piece, and with each block classifier, all held to one another; errors and where they
// are reported; tags read where they lie or carried to the next piece, and runs of tags known
// from before; limits of size
// and depth. The classifiers themselves are in xml_classify_test.cpp, the short-text step in
// xml_text_step_test.cpp, and the reading they share with xml_fuzz in xml_harness.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/internal/xml_classify.h"
#include "xml/internal/xml_decl.h"
#include "xml/xml_reader.h"
#include "xml_harness.h"

namespace ostrevo::xml {
namespace {

using namespace internal;

using test::everyByte;
using Outcome = test::XmlOutcome;

// Feeds doc in pieces ending at the given offsets, then the rest, then finishes; what every
// reading must keep to is expected on the way.
Outcome parse(std::string_view doc, const std::vector<std::size_t>& cuts,
              cpu::Level most = cpu::Level::kAvx512) {
  test::XmlRecorder rec;
  Outcome out = test::readXmlInPieces(rec, doc, cuts, most);
  EXPECT_EQ(rec.emptyPieces, 0);
  EXPECT_EQ(out.ok, !out.failed);
  return out;
}

Outcome parseWhole(std::string_view doc) { return parse(doc, {}); }

Outcome parseByteByByte(std::string_view doc) { return parse(doc, everyByte(doc.size())); }

// Whether two readings of doc agree; a failure showing both when they do not.
bool agree(const Outcome& whole, const Outcome& other, std::string_view doc, const char* how) {
  if (other.ok == whole.ok && other.events == whole.events && other.error == whole.error) {
    return true;
  }
  ADD_FAILURE() << "read differently " << how << ": " << doc << "\n"
                << whole.events << " " << whole.error << "\n"
                << other.events << " " << other.error;
  return false;
}

void expectSame(const Outcome& a, const Outcome& b, const std::string& how) {
  EXPECT_EQ(a.ok, b.ok) << how;
  EXPECT_EQ(a.events, b.events) << how;
  EXPECT_EQ(a.error, b.error) << how;
}

// Whole, with each classifier this processor can run: the SIMD ones must read as the
// byte-by-byte definition does.
void expectSameWithEveryClassifier(std::string_view doc, const Outcome& whole) {
  const std::pair<cpu::Level, const char*> levels[] = {{cpu::Level::kScalar, "plain classifier"},
                                                       {cpu::Level::kSse2, "SSE2 classifier"},
                                                       {cpu::Level::kAvx2, "AVX2 classifier"},
                                                       {cpu::Level::kAvx512, "AVX-512 classifier"}};
  for (const auto& [most, how] : levels) {
    if (most <= cpu::level()) expectSame(parse(doc, {}, most), whole, how);
  }
}

// The same document cut at every byte, at every pair of places for short ones, and into
// single bytes must give the same events, verdict and error as the whole.
void expectSameWhenSplit(std::string_view doc, const Outcome& whole) {
  auto same = [&](const std::vector<std::size_t>& cuts) {
    const Outcome split = parse(doc, cuts);
    std::string where;
    for (std::size_t c : cuts) where += std::to_string(c) + " ";
    EXPECT_EQ(split.ok, whole.ok) << "cut at " << where;
    EXPECT_EQ(split.events, whole.events) << "cut at " << where;
    EXPECT_EQ(split.error, whole.error) << "cut at " << where;
  };
  for (std::size_t i = 0; i <= doc.size(); ++i) same({i});
  if (doc.size() <= 40) {
    for (std::size_t i = 1; i < doc.size(); ++i) {
      for (std::size_t j = i + 1; j < doc.size(); ++j) same({i, j});
    }
  }
  same(everyByte(doc.size()));
}

struct Case {
  std::string_view doc;
  std::string_view events;
};

TEST(XmlReaderTest, WellFormedDocuments) {
  const Case cases[] = {
      {"<a/>", "<a></a>"},
      {"<a></a>", "<a></a>"},
      {"\n <a/> \r\n\t", "<a></a>"},
      {"<a><b><c/></b><b/></a>", "<a><b><c></c></b><b></b></a>"},
      // Prefixes: undeclared ones are fine, and the local name is what follows the first ':'.
      {"<w:document><w:body/></w:document>", "<document><body></body></document>"},
      {"<x:p xmlns:w='u'/>", "<p></p>"},
      {"<a:b:c/>", "<b:c></b:c>"},
      {"<:p/>", "<p></p>"},
      // Attributes.
      {"<a b=\"1\" c='2' d = \"x'y\" e='x\"y' f=\"\"/>", "<a></a>"},
      {"<a b='&lt;&#60;&#x3C;&amp;&quot;&apos;&gt;' c='>' d='\t\r\n'/>", "<a></a>"},
      {"<a\n\tb = \"1\"\r\n/>", "<a></a>"},
      {"<a p:x='1' q:x='2'/>", "<a></a>"},  // different qualified names
      {"<a  >x</a  \n>", "<a>\"x\"</a>"},
      // References in text.
      {"<a>&amp;&lt;&gt;&quot;&apos;</a>", "<a>\"&<>\"'\"</a>"},
      {"<a>&#65;&#x42;&#x6a;&#0065;&#x000041;</a>", "<a>\"ABjAA\"</a>"},
      {"<a>&#x1F600;&#20013;&#xD7FF;&#xE000;&#xFFFD;&#x10FFFF;</a>",
       "<a>\"\xF0\x9F\x98\x80\xE4\xB8\xAD\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF\"</"
       "a>"},
      {"<a>&#9;&#10;&#13;</a>", "<a>\"\t\n\r\"</a>"},  // a CR by reference stays a CR
      // Line ends: CR LF and a lone CR become LF.
      {"<a>1\r\n2\r3\n4\r\r\n5\r</a>", "<a>\"1\n2\n3\n4\n\n5\n\"</a>"},
      {"<a>\r\r</a>", "<a>\"\n\n\"</a>"},
      // Brackets that do not close anything.
      {"<a>]] ]>]</a>", "<a>\"]] ]>]\"</a>"},
      {"<a>]]</a>", "<a>\"]]\"</a>"},
      // CDATA sections: markup characters are text, line ends normalised.
      {"<a><![CDATA[<b>&amp;]]></a>", "<a>\"<b>&amp;\"</a>"},
      {"<a>x<![CDATA[]]>y</a>", "<a>\"xy\"</a>"},
      {"<a><![CDATA[]]]]]></a>", "<a>\"]]]\"</a>"},
      {"<a><![CDATA[1\r\n2\r3]] ]>]]></a>", "<a>\"1\n2\n3]] ]>\"</a>"},
      {"<a><![CDATA[\r]]></a>", "<a>\"\n\"</a>"},
      // Comments and processing instructions, anywhere but inside tags.
      {"<!----><a><!-- - x --></a><!--x-->", "<a></a>"},
      {"<a><!--->--></a>", "<a></a>"},
      {"<?pi?><?pi x?><a><?x-y data ? > ?"
       "?></a><?xml-stylesheet href='a'?>",
       "<a></a>"},
      {"<a>x<!--c-->y<?p?>z</a>", "<a>\"xyz\"</a>"},
      // The XML declaration.
      {"<?xml version=\"1.0\"?><a/>", "<a></a>"},
      {"<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<a/>", "<a></a>"},
      {"<?xml version = '1.1' encoding = \"Utf-8\"?><a/>", "<a></a>"},
      {"<?xml version='1.0' standalone='no'?><a/>", "<a></a>"},
      {"\xEF\xBB\xBF<?xml version='1.0'?><a/>", "<a></a>"},
      {"\xEF\xBB\xBF<a/>", "<a></a>"},
      // DOCTYPE, skipped with everything in it.
      {"<!DOCTYPE a><a/>", "<a></a>"},
      {"<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", "<a></a>"},
      {"<!DOCTYPE a PUBLIC \"-//X//Y Z//EN\" 'z.dtd' [ <!ELEMENT a ANY> ]>\n<a/>", "<a></a>"},
      {"<!DOCTYPE a[]><a/>", "<a></a>"},
      {"<?xml version='1.0'?><!-- c --><!DOCTYPE a [\n"
       "<!ENTITY e \"x>]y\"> <!ATTLIST a b CDATA '>]'> <!-- ]> --> <?pi ]>?>\n"
       "%pe; <!NOTATION n SYSTEM \"n\"> <!ELEMENT a (#PCDATA)>\n"
       "] ><?pi?><a>t</a>",
       "<a>\"t\"</a>"},
      // Names and text beyond ASCII.
      {"<\xC3\xA9\xE4\xB8\xAD\xC2\xB7\xCC\x80 _\xE2\x80\xBF='1'/>",
       "<\xC3\xA9\xE4\xB8\xAD\xC2\xB7\xCC\x80></\xC3\xA9\xE4\xB8\xAD\xC2\xB7\xCC\x80>"},
      {"<a\xE2\x80\xBF\xF0\x90\x80\x80/>",
       "<a\xE2\x80\xBF\xF0\x90\x80\x80></a\xE2\x80\xBF\xF0\x90\x80\x80>"},
      {"<a>\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xC2\x85\xEF\xB7\x90\x7F</a>",
       "<a>\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xC2\x85\xEF\xB7\x90\x7F\"</a>"},
      {"<a b='\xE4\xB8\xAD'><!--\xE4\xB8\xAD--><?p \xE4\xB8\xAD?></a>", "<a></a>"},
      // A Word-like fragment.
      {"<w:p w:rsidR=\"00A1\"><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Hel "
       "</w:t></w:r><w:r><w:t>lo</w:t></w:r></w:p>",
       "<p><r><rPr><b></b></rPr><t>\"Hel \"</t></r><r><t>\"lo\"</t></r></p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doc));
    const Outcome whole = parseWhole(c.doc);
    EXPECT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.events, c.events);
    expectSameWhenSplit(c.doc, whole);
    expectSameWithEveryClassifier(c.doc, whole);
  }
}

struct BadCase {
  std::string_view doc;
  std::string_view events;  // heard before the error
  std::string_view error;   // part of the message
};

TEST(XmlReaderTest, MalformedDocuments) {
  using namespace std::string_view_literals;
  const BadCase cases[] = {
      // Document structure.
      {"", "", "before its root element"},
      {" \n", "", "before its root element"},
      {"<!-- c -->", "", "before its root element"},
      {"<a>", "<a>", "ends inside"},
      {"<a>text", "<a>\"text\"", "ends inside"},
      {"<a", "", "ends inside"},
      {"<a/><!-- c", "<a></a>", "ends inside"},
      {"<a/><b/>", "<a></a>", "second root"},
      {"<a/>x", "<a></a>", "text after"},
      {"x<a/>", "", "text before"},
      {"<a/>&amp;", "<a></a>", "text after"},
      {"<a/></a>", "<a></a>", "end tag outside"},
      {"</a>", "", "end tag outside"},
      {"<a></a></a>", "<a></a>", "end tag outside"},
      // End tags match start tags by qualified name.
      {"<a></b>", "<a>", "does not match"},
      {"<ab></a>", "<ab>", "does not match"},
      {"<a></ab>", "<a>", "does not match"},
      {"<w:p></x:p>", "<p>", "does not match"},
      {"<a><b></a></b>", "<a><b>", "does not match"},
      {"<a></a b>", "<a>", "does not match"},
      {"<a></>", "<a>", "does not match"},
      // Names.
      {"<1a/>", "", "element name"},
      {"<-a/>", "", "element name"},
      {"< a/>", "", "element name"},
      {"<a\xC3\x97/>", "", "start tag"},        // U+00D7 is no name character
      {"<\xE2\x80\xBF/>", "", "element name"},  // U+203F may not start a name
      {"<\xCC\x80/>", "", "element name"},      // nor may a combining mark
      {"<a b/>", "", "'='"},
      {"<a =\"1\"/>", "", "attribute name"},
      // Attributes.
      {"<a b='1' b='2'/>", "", "duplicate attribute"},
      {"<a b='1' c='2' b=\"3\"></a>", "", "duplicate attribute"},
      {"<a b='1'c='2'/>", "", "white space"},
      {"<a b=1/>", "", "quoted"},
      {"<a b='<'/>", "", "'<' in an attribute value"},
      {"<a b='&foo;'/>", "", "predefined"},
      {"<a b='&'/>", "", "bad reference"},
      {"<a b='&#0;'/>", "", "does not allow"},
      {"<a b='\x07'/>", "", "control character"},
      {"<a b='1\"/>", "", "ends inside"},
      {"<a/ >", "", "'>' after '/'"},
      // References.
      {"<a>x&foo;</a>", "<a>\"x\"", "predefined"},
      {"<a>&amp</a>", "<a>", "bad reference"},
      {"<a>&:x;</a>", "<a>", "predefined"},
      {"<a>&_;</a>", "<a>", "predefined"},
      {"<a>&a1;</a>", "<a>", "predefined"},
      {"<a>&\xC3\xA9;</a>", "<a>", "predefined"},
      {"<a>&1;</a>", "<a>", "bad reference"},
      {"<a>&ampx;</a>", "<a>", "predefined"},
      {"<a>&AMP;</a>", "<a>", "predefined"},
      {"<a>& ;</a>", "<a>", "bad reference"},
      {"<a>&#;</a>", "<a>", "bad character reference"},
      {"<a>&#x;</a>", "<a>", "bad character reference"},
      {"<a>&#X41;</a>", "<a>", "bad character reference"},
      {"<a>&#12a;</a>", "<a>", "bad character reference"},
      {"<a>&#0;</a>", "<a>", "does not allow"},
      {"<a>&#8;</a>", "<a>", "does not allow"},
      {"<a>&#xD800;</a>", "<a>", "does not allow"},
      {"<a>&#xFFFE;</a>", "<a>", "does not allow"},
      {"<a>&#x110000;</a>", "<a>", "does not allow"},
      {"<a>&#99999999999999999999999;</a>", "<a>", "does not allow"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "<a>", "predefined"},
      {"<!DOCTYPE a SYSTEM 'a.dtd'><a>&e;</a>", "<a>", "predefined"},
      // Character data.
      {"<a>x]]>y</a>", "<a>\"x\"", "']]>'"},
      {"<a>x]]]>y</a>", "<a>\"x]\"", "']]>'"},
      {"<a>x\x01y</a>", "<a>\"x\"", "control character"},
      {"<a>x\0y</a>"sv, "<a>\"x\"", "control character"},
      {"<a>x\x1Fy</a>", "<a>\"x\"", "control character"},
      // UTF-8 and the XML character range.
      {"<a>x\xFFy</a>", "<a>\"x\"", "UTF-8"},
      {"<a>x\xC0\xAFy</a>", "<a>\"x\"", "UTF-8"},          // overlong
      {"<a>x\xE0\x80\xAFy</a>", "<a>\"x\"", "UTF-8"},      // overlong
      {"<a>x\xED\xA0\x80y</a>", "<a>\"x\"", "UTF-8"},      // surrogate
      {"<a>x\xF4\x90\x80\x80y</a>", "<a>\"x\"", "UTF-8"},  // above U+10FFFF
      {"<a>x\xE4\xB8y</a>", "<a>\"x\"", "UTF-8"},          // cut short
      {"<a>x\xE4<b/></a>", "<a>\"x\"", "UTF-8"},
      {"<a>x\xBFy</a>", "<a>\"x\"", "UTF-8"},          // lone continuation byte
      {"<a>x\xEF\xBF\xBEy</a>", "<a>\"x\"", "UTF-8"},  // U+FFFE
      {"<a>x\xEF\xBF\xBF</a>", "<a>\"x\"", "UTF-8"},   // U+FFFF
      {"<a>x\xE4\xB8", "<a>\"x\"", "cut off"},
      {"<a\xFF/>", "", "start tag"},
      {"<a b='\xC3'/>", "", "UTF-8"},
      {"<a><!--\xFF--></a>", "<a>", "UTF-8"},
      {"<a><?p \xED\xBF\xBF?></a>", "<a>", "UTF-8"},
      {"<a><![CDATA[x\xFE]]></a>", "<a>\"x\"", "UTF-8"},
      {"<!DOCTYPE a [<!ENTITY e '\xFF'>]><a/>", "", "UTF-8"},
      // Byte-order marks and encodings.
      {"\xFE\xFF\0<\0a\0/\0>"sv, "", "UTF-16"},
      {"\xFF\xFE<\0a\0/\0>\0"sv, "", "UTF-16"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "", "text before"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", "", "other than UTF-8"},
      {"<?xml version='1.0' encoding='UTF-16'?><a/>", "", "other than UTF-8"},
      {"<?xml version='1.0' encoding='utf8'?><a/>", "", "other than UTF-8"},
      // The XML declaration and reserved targets.
      {"<?xml version='2.0'?><a/>", "", "XML declaration"},
      {"<?xml?><a/>", "", "XML declaration"},
      {"<?xml encoding='UTF-8'?><a/>", "", "XML declaration"},
      {"<?xml encoding='UTF-8' version='1.0'?><a/>", "", "XML declaration"},
      {"<?xml version='1.0'encoding='UTF-8'?><a/>", "", "XML declaration"},
      {"<?xml version='1.0' standalone='maybe'?><a/>", "", "XML declaration"},
      {"<?xml version=\"1.0'?><a/>", "", "XML declaration"},
      {"<?xml version='1.0' ?><?xml version='1.0'?><a/>", "", "only at the very start"},
      {" <?xml version='1.0'?><a/>", "", "only at the very start"},
      {"<?XML version='1.0'?><a/>", "", "only at the very start"},
      {"<a><?xMl x?></a>", "<a>", "only at the very start"},
      {"<?pi?x?><a/>", "", "'>' after '?'"},
      {"<?"
       "?><a/>",
       "", "target"},
      {"<?pi\x01?><a/>", "", "white space or '?>'"},
      // Comments.
      {"<a><!-- a -- b --></a>", "<a>", "'--' inside a comment"},
      {"<a><!-- x ---></a>", "<a>", "'--' inside a comment"},
      {"<a><!- x --></a>", "<a>", "unknown markup"},
      {"<a><!-- \x02 --></a>", "<a>", "control character"},
      // CDATA sections.
      {"<![CDATA[x]]><a/>", "", "CDATA section outside"},
      {"<a/><![CDATA[x]]>", "<a></a>", "CDATA section outside"},
      {"<a><![CDATA[x]></a>", "<a>\"x]></a>\"", "ends inside"},
      {"<a><![cdata[x]]></a>", "<a>", "unknown markup"},
      {"<a><![CDATA[\x01]]></a>", "<a>", "control character"},
      // DOCTYPE.
      {"<a><!DOCTYPE a></a>", "<a>", "DOCTYPE"},
      {"<a/><!DOCTYPE a>", "<a></a>", "DOCTYPE"},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "", "second one"},
      {"<!DOCTYPE><a/>", "", "white space after DOCTYPE"},
      {"<!DOCTYPE ><a/>", "", "root element's name"},
      {"<!DOCTYPE a b><a/>", "", "malformed DOCTYPE"},
      {"<!DOCTYPE a SYS 'x'><a/>", "", "SYSTEM or PUBLIC"},
      {"<!DOCTYPE a SYSTEM><a/>", "", "quoted literal"},
      {"<!DOCTYPE a SYSTEM'x'><a/>", "", "quoted literal"},
      {"<!DOCTYPE a PUBLIC 'p'><a/>", "", "quoted literal"},
      {"<!DOCTYPE a PUBLIC 'p{' 's'><a/>", "", "public identifier"},
      {"<!DOCTYPE a SYSTEM 's' 't'><a/>", "", "malformed DOCTYPE"},
      {"<!DOCTYPE a [<!FOO x>]><a/>", "", "unknown declaration"},
      {"<!DOCTYPE a [<!ELEMENT a <b>>]><a/>", "", "'<' inside a declaration"},
      {"<!DOCTYPE a [ x ]><a/>", "", "internal subset"},
      {"<!DOCTYPE a [ %pe ]><a/>", "", "parameter-entity"},
      {"<!DOCTYPE a [<!-- -- -->]><a/>", "", "'--' inside a comment"},
      {"<!DOCTYPE a [<?xml x?>]><a/>", "", "only at the very start"},
      {"<!DOCTYPE a [] x><a/>", "", "'>' after the internal subset"},
      {"<!DOCTYPE a [<!ENTITY e 'x>]><a/>", "", "before its root element"},
      {"<!doctype a><a/>", "", "after '<!'"},
      // Tags the end of the document cuts off, and tags whose error comes only after a place
      // where a piece may end (then the tag is carried to the next piece before it is read).
      {"<a><b c='x\xC3", "<a>", "UTF-8 sequence cut off by the end of the document at byte 10"},
      {"<a><b c='x\xC3'/></a>", "<a>", "bad UTF-8"},
      {"<a><b\xC3\xA9 c='x'", "<a>", "ends inside"},
      {"<a><b c='x<y", "<a>", "'<' in an attribute value at byte 10"},
      {"<a><b c='x<y'/></a>", "<a>", "'<' in an attribute value at byte 10"},
      {"<a><b c=x'>'/></a>", "<a>", "quoted attribute value at byte 8"},
      {"<a>t</a'>u</a>", "<a>\"t\"", "does not match the start tag at byte 7"},
      {"<a>t</a'>u", "<a>\"t\"", "does not match the start tag at byte 7"},
      {"<a><b c='1' c='2'", "<a>", "ends inside"},
      {"<a><b c='1' c ='2'/></a>", "<a>", "duplicate attribute at byte 19"},
      {"<a><b c='&amp", "<a>", "ends inside"},
      {"<a><b c='&bogus;'/></a>", "<a>", "other than the predefined ones at byte 14"},
      {"<a><b c='1'<c/></a>", "<a>", "'/>' in a start tag at byte 11"},
      {"<a><b c='1'/ ></a>", "<a>", "expected '>' after '/' in a start tag at byte 12"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.doc));
    const Outcome whole = parseWhole(c.doc);
    EXPECT_FALSE(whole.ok);
    EXPECT_EQ(whole.events, c.events);
    EXPECT_NE(whole.error.find(c.error), std::string::npos) << whole.error;
    expectSameWhenSplit(c.doc, whole);
    expectSameWithEveryClassifier(c.doc, whole);
  }
}

// Tags and end tags with room after them are read in 16-byte steps when fed whole; cut up, the
// same tags are carried to the next piece and read from there. Names around the step size, and end
// tags that differ at each place, must come out alike both ways.
TEST(XmlReaderTest, NamesOfEveryLengthReadAlikeWholeAndCut) {
  const std::string pad = "<!-- room for reading ahead -->";
  for (std::size_t len = 1; len <= 20; ++len) {
    const std::string name = "w:" + std::string(len - 1, 'n');
    const std::string local = name.substr(2);
    const std::string docs[] = {
        "<r><" + name + ">t</" + name + "></r>" + pad,
        "<r><" + name + "/>t</r>" + pad,
        "<r><" + name + " a='1'>t</" + name + "></r>" + pad,
        "<r><" + name + "\xC3\xA9>t</" + name + "\xC3\xA9></r>" + pad,  // the name goes on
        "<r><" + name + "=>t</" + name + "></r>" + pad,                 // malformed
        "<r><" + name + ">t</" + name + "n></r>" + pad,                 // longer end tag
        "<r><" + name + ">t</" + name.substr(0, name.size() - 1) + "></r>" + pad,
        "<r><" + name + ">t</" + name + " ></r>" + pad,
    };
    for (const std::string& doc : docs) {
      SCOPED_TRACE(doc);
      expectSameWhenSplit(doc, parseWhole(doc));
    }
    EXPECT_EQ(parseWhole(docs[0]).events, "<r><" + local + ">\"t\"</" + local + "></r>");
    EXPECT_EQ(parseWhole(docs[1]).events, "<r><" + local + "></" + local + ">\"t\"</r>");
    EXPECT_TRUE(parseWhole(docs[3]).ok);
    EXPECT_FALSE(parseWhole(docs[4]).ok);
    EXPECT_FALSE(parseWhole(docs[5]).ok);
    EXPECT_FALSE(parseWhole(docs[6]).ok);
    EXPECT_TRUE(parseWhole(docs[7]).ok);
    // An end tag that differs from the start tag at each place is caught right there.
    const std::string open = "<r><" + name + ">t</";
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::string wrong = name;
      wrong[i] = wrong[i] == 'n' ? 'm' : 'n';
      const std::string doc = open + wrong + "></r>" + pad;
      SCOPED_TRACE(doc);
      const Outcome whole = parseWhole(doc);
      EXPECT_EQ(whole.error,
                "end tag does not match the start tag at byte " + std::to_string(open.size() + i));
      expectSameWhenSplit(doc, whole);
    }
  }
}

// Attributes of a tag that lies whole in a piece are read straight from it; cut anywhere, the
// same tag is carried to the next piece and read there. Names around the step size, names that
// differ only in their last byte, values with the other quote, non-ASCII text or a reference, and
// duplicates in every place must be judged alike both ways.
TEST(XmlReaderTest, AttributesReadAlikeWholeAndCut) {
  const std::string pad = "<!-- room for reading ahead -->";
  for (std::size_t len = 1; len <= 18; ++len) {
    const std::string a = "w:" + std::string(len - 1, 'n');
    const std::string b = a.substr(0, a.size() - 1) + "m";
    struct TagCase {
      std::string tag;
      bool ok;
    };
    const TagCase cases[] = {
        {"<w:r " + a + "='1' " + b + "=\"2\"/>", true},
        {"<w:r " + a + "='1' " + a + "n='2'>t</w:r>", true},
        {"<w:r x='\xE5\xAE\x8B\"' " + a + "=\"'\xE5\xAE\x8B\"/>", true},
        {"<w:r " + a + "='1'\t" + b + "='2' />", true},
        {"<w:r " + a + "='1' " + a + "='2'/>", false},
        {"<w:r " + a + "='1' " + b + "=\"x'y\" " + a + "='3'>t</w:r>", false},
        {"<w:r " + b + "='1' " + a + "='x&amp;y' " + b + "='3'/>", false},
        {"<w:r " + a + "='1' " + b + "='\xC3\x28'/>", false},
        {"<w:r " + a + "='1' " + b + "='2'c='3'/>", false},
        {"<w:r " + a + "=\"1\" " + b + "=\"2\" />", true},
        {"<w:r " + a + " = '1'\n\r " + b + "\t='2'\r\n>t</w:r>", true},
        {"<w:r " + a + "='1' />t</w:r>", false},
        {"<w:r " + a + "='1' / >", false},
        {"<w:r " + a + "='1'" + b + "='2'/>", false},
        {"<w:r " + a + "=1/>", false},
        {"<w:r " + a + "/>", false},
        {"<w:r " + a + "='1' =''/>", false},
        {"<w:r " + a + "='a<b'/>", false},
        {"<w:r " + a + "='\x01'/>", false},
    };
    for (const TagCase& c : cases) {
      const std::string doc = "<r>" + c.tag + "</r>" + pad;
      SCOPED_TRACE(doc);
      const Outcome whole = parseWhole(doc);
      EXPECT_EQ(whole.ok, c.ok) << whole.error;
      expectSameWhenSplit(doc, whole);
    }
  }
  // More attributes than are read straight or compared pairwise: a duplicate on either side
  // of each handover.
  std::string many = "<r><w:r";
  for (int i = 0; i < 40; ++i) many += " w:a" + std::to_string(i) + "='v'";
  for (const std::string& extra :
       {std::string(), std::string(" w:a3='w'"), std::string(" w:a18='w'"),
        std::string(" w:a35='w'"), std::string(" w:a39='w'")}) {
    const std::string doc = many + extra + "/></r>" + pad;
    SCOPED_TRACE(doc);
    const Outcome whole = parseWhole(doc);
    EXPECT_EQ(whole.ok, extra.empty()) << whole.error;
    expectSameWhenSplit(doc, whole);
  }
}

TEST(XmlReaderTest, ManyAttributesAreCheckedForDuplicates) {
  std::string unique = "<a";
  for (int i = 0; i < 40; ++i) unique += " a" + std::to_string(i) + "='v'";
  EXPECT_TRUE(parseWhole(unique + "/>").ok);
  const Outcome dup = parseWhole(unique + " a17='w'/>");
  EXPECT_FALSE(dup.ok);
  EXPECT_NE(dup.error.find("duplicate attribute"), std::string::npos);
}

TEST(XmlReaderTest, ReportsTheErrorWhereItIsFound) {
  EXPECT_EQ(parseWhole("<a>\n<b>&x;</b></a>").error,
            "reference to an entity other than the predefined ones at byte 9");
  EXPECT_EQ(parseWhole("<a>").error,
            "document ends inside the root element or inside markup at byte 3");
}

// An empty piece, even one with no pointer, changes nothing, also while a character is cut.
TEST(XmlReaderTest, EmptyPiecesAreHarmless) {
  test::XmlRecorder rec;
  Reader reader(rec);
  EXPECT_TRUE(reader.feed(std::string_view()));
  EXPECT_TRUE(reader.feed("<a>\xE4"));
  EXPECT_TRUE(reader.feed(std::string_view()));
  EXPECT_TRUE(reader.feed(""));
  EXPECT_TRUE(reader.feed("\xB8\xAD</a>"));
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(rec.events, "<a>\"\xE4\xB8\xAD\"</a>");
}

// After the first error the handler hears nothing, feeding goes on failing, and the error
// stays the first one.
TEST(XmlReaderTest, SilentAfterTheFirstError) {
  test::XmlRecorder rec;
  Reader reader(rec);
  EXPECT_TRUE(reader.feed("<a><b>x</b>"));
  EXPECT_FALSE(reader.feed("&bad;<c>y</c>"));
  const std::string error = reader.error();
  EXPECT_FALSE(reader.feed("<d/></a>"));
  EXPECT_FALSE(reader.finish());
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), error);
  EXPECT_EQ(rec.events, "<a><b>\"x\"</b>");
}

TEST(XmlReaderTest, NothingMayFollowTheEnd) {
  test::XmlRecorder rec;
  Reader reader(rec);
  EXPECT_TRUE(reader.feed("<a/>"));
  EXPECT_TRUE(reader.finish());
  EXPECT_TRUE(reader.feed(std::string_view()));
  EXPECT_FALSE(reader.failed());
  EXPECT_TRUE(reader.error().empty());
  EXPECT_FALSE(reader.feed(" "));
  EXPECT_TRUE(reader.failed());
}

// Plain character data is handed over where it lies in the input, not copied.
TEST(XmlReaderTest, PlainTextPointsIntoTheInput) {
  struct Where : Handler {
    void startElement(std::string_view /*name*/) override {}
    void endElement(std::string_view /*name*/) override {}
    void characters(std::string_view t) override { pieces.push_back(t); }
    std::vector<std::string_view> pieces;
  } where;
  const std::string doc = "<a>hello</a>";
  Reader reader(where);
  ASSERT_TRUE(reader.feed(doc));
  ASSERT_EQ(where.pieces.size(), 1u);
  EXPECT_EQ(where.pieces[0].data(), doc.data() + 3);
}

// A run of text far longer than any piece streams through piece by piece.
TEST(XmlReaderTest, LongTextRunStreams) {
  struct Count : Handler {
    void startElement(std::string_view /*name*/) override {}
    void endElement(std::string_view /*name*/) override {}
    void characters(std::string_view t) override {
      total += t.size();
      longest = std::max(longest, t.size());
    }
    std::size_t total = 0, longest = 0;
  } count;
  Reader reader(count);
  ASSERT_TRUE(reader.feed("<w:t>"));
  const std::string piece(65536, 'x');
  const int pieces = 8 * 1024 * 1024 / 65536;
  for (int i = 0; i < pieces; ++i) ASSERT_TRUE(reader.feed(piece));
  ASSERT_TRUE(reader.feed("</w:t>"));
  ASSERT_TRUE(reader.finish());
  EXPECT_EQ(count.total, static_cast<std::size_t>(pieces) * piece.size());
  EXPECT_LE(count.longest, piece.size());
}

// Cuts a document into pieces of random sizes, as the ZIP reader hands them out.
std::vector<std::size_t> randomCuts(std::size_t size, std::mt19937& rng, std::size_t largest) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0;;) {
    at += 1 + rng() % largest;
    if (at >= size) return cuts;
    cuts.push_back(at);
  }
}

// Long documents of the shapes tag-dense XML takes, read whole, in random pieces and with
// every classifier: all must agree, and with what the document says.
TEST(XmlReaderTest, TagDenseDocumentsReadAlikeInPieces) {
  std::mt19937 rng(11);
  struct Long {
    std::string name;
    std::string doc;
    bool ok;
  };
  std::vector<Long> docs;
  // Thousands of attributes in one tag; then one repeated, near the start and at the end.
  std::string many = "<w:r";
  for (int i = 0; i < 3000; ++i)
    many += " w:a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  docs.push_back({"3000 attributes", "<r>" + many + "/></r>", true});
  docs.push_back({"3000 attributes, one twice", "<r>" + many + " w:a7='x'/></r>", false});
  docs.push_back({"3000 attributes, last twice", "<r>" + many + " w:a2999='x'></w:r></r>", false});
  // Long attribute values full of references, both quotes.
  std::string value;
  for (int i = 0; i < 4000; ++i) {
    value += "ab&amp;c&#x4E2D;\xE4\xB8\xAD&lt;'&#10;d&quot;";
  }
  docs.push_back({"long values", "<r a=\"" + value + "\" b=\"" + value + "\">t</r>", true});
  docs.push_back({"long value, '<' at its end", "<r a=\"" + value + "<\">t</r>", false});
  // Word-like runs.
  std::string runs = "<w:body>";
  for (int i = 0; i < 3000; ++i) {
    runs += "<w:r w:rsidR=\"00A" + std::to_string(i) +
            "\"><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr>"
            "<w:t xml:space=\"preserve\">x" +
            std::to_string(i) + " \xE6\x8A\xA5 &amp;</w:t></w:r>";
  }
  docs.push_back({"runs", runs + "</w:body>", true});
  docs.push_back({"runs, one end tag wrong", runs + "</w:bodx>", false});
  for (const Long& d : docs) {
    SCOPED_TRACE(d.name);
    const Outcome whole = parseWhole(d.doc);
    EXPECT_EQ(whole.ok, d.ok) << whole.error;
    expectSameWithEveryClassifier(d.doc, whole);
    for (std::size_t largest : {1, 7, 64, 200, 4096}) {
      for (int round = 0; round < 3; ++round) {
        expectSame(parse(d.doc, randomCuts(d.doc.size(), rng, largest)), whole,
                   "random pieces up to " + std::to_string(largest));
      }
    }
  }
}

// Names of every length from 1 to 80 bytes, starting at every place of a 64-byte block (the
// text before them shifts them), as element and attribute names, with a prefix or without:
// read whole, cut at the name's first and last byte, and with the plain classifier.
TEST(XmlReaderTest, NamesOfEveryLengthAtEveryPlace) {
  for (std::size_t len = 1; len <= 80; ++len) {
    std::string name(len, 'n');
    for (std::size_t i = 1; i < len; i += 3) name[i] = static_cast<char>('a' + i % 26);
    if (len >= 3) name[1] = ':';
    const std::string local = len >= 3 ? name.substr(2) : name;
    for (std::size_t shift = 0; shift < 64; ++shift) {
      const std::string before = "<r>" + std::string(shift, 'x');
      const std::string doc =
          before + "<" + name + " " + name + "='1' b" + name + "='2'>t</" + name + "></r>";
      SCOPED_TRACE(doc);
      const Outcome whole = parseWhole(doc);
      ASSERT_TRUE(whole.ok) << whole.error;
      const std::string text = shift == 0 ? "" : "\"" + std::string(shift, 'x') + "\"";
      ASSERT_EQ(whole.events, "<r>" + text + "<" + local + ">\"t\"</" + local + "></r>");
      const std::size_t at = before.size() + 1;
      for (const std::vector<std::size_t>& cuts :
           {std::vector<std::size_t>{at}, std::vector<std::size_t>{at + len - 1},
            std::vector<std::size_t>{at + len}, std::vector<std::size_t>{at + 1 + len + len}}) {
        expectSame(parse(doc, cuts), whole, "cut at " + std::to_string(cuts[0]));
      }
      expectSame(parse(doc, {}, cpu::Level::kScalar), whole, "plain classifier");
      // Short tags with the name, each twice: the second in a run of tags read before.
      const std::string again = before + "<" + name + ">u</" + name + "><" + name + ">v</" + name +
                                "><" + name + "/><" + name + "/></r>" + std::string(32, ' ');
      const Outcome twiceRead = parseWhole(again);
      ASSERT_EQ(twiceRead.events, "<r>" + text + "<" + local + ">\"u\"</" + local + "><" + local +
                                      ">\"v\"</" + local + "><" + local + "></" + local + "><" +
                                      local + "></" + local + "></r>");
      expectSame(parse(again, {at + len}), twiceRead, "cut after the first name");
      // The same name twice in the tag is refused wherever it stands.
      const std::string twice = before + "<" + name + " " + name + "='1' " + name + "='2'/></r>";
      const Outcome dup = parseWhole(twice);
      EXPECT_NE(dup.error.find("duplicate attribute"), std::string::npos) << dup.error;
      expectSame(parse(twice, {at + 1 + len + 1 + len / 2}), dup, "cut inside the second name");
    }
  }
}

// Each byte that stops a run, put at every place of a long run of text, of an attribute value
// (of the root element and of a tag in content) and of a CDATA section, read whole, in pieces that
// end right before it, at it and after it, and with the plain classifier: all the same. The runs
// are ASCII, or Chinese (whose characters blocks of 64 bytes cut, and the probes too).
TEST(XmlReaderTest, EveryStopByteAtEveryPlaceAndPieceEdge) {
  const std::string_view probes[] = {"<",
                                     ">",
                                     "/",
                                     "=",
                                     "\"",
                                     "'",
                                     "&",
                                     "]",
                                     "]]",
                                     "\r",
                                     "\t",
                                     "\n",
                                     "\x01",
                                     "\xC3\xA9",
                                     "\xE4\xB8\xAD",
                                     "\xFF",
                                     "\xEF\xBF\xBE",
                                     "&amp;",
                                     "&#x41;"};
  std::string chinese;
  while (chinese.size() < 140) chinese += "\xE4\xB8\xAD";
  for (const std::string& run : {std::string(140, 'y'), chinese}) {
    for (const std::string_view probe : probes) {
      for (std::size_t at = 0; at <= run.size(); ++at) {
        std::string inner = run;
        inner.insert(at, probe);
        const std::string docs[] = {
            "<r>" + inner + "</r>",
            "<r a=\"" + inner + "\" b='" + inner + "'/>",
            "<d><r a=\"" + inner + "\" b='" + inner + "'/></d>",  // a tag in content
            "<r><![CDATA[" + inner + "]]></r>",
        };
        for (const std::string& doc : docs) {
          const Outcome whole = parseWhole(doc);
          const std::size_t where = doc.find(inner) + at;
          for (std::size_t cut : {where - 1, where, where + 1}) {
            const Outcome split = parse(doc, {cut});
            if (split.ok != whole.ok || split.events != whole.events ||
                split.error != whole.error) {
              ADD_FAILURE() << "cut at " << cut << ": " << doc;
              return;
            }
          }
          const Outcome plain = parse(doc, {}, cpu::Level::kScalar);
          if (plain.ok != whole.ok || plain.events != whole.events || plain.error != whole.error) {
            ADD_FAILURE() << "plain classifier: " << doc;
            return;
          }
        }
      }
    }
  }
}

// Text of a few words between two tags is read in one step when it is plain. Each byte that
// needs a closer look, and each character of two to four bytes, sound or not, at every place of
// such a text of up to 40 bytes in ASCII or in Chinese (the step looks at 32), read whole and
// one byte a piece (where no text is read that way): the same.
TEST(XmlReaderTest, ShortTextBetweenTagsReadsAsItDoesByteByByte) {
  const std::string_view probes[] = {"<",
                                     "\xE0\xA0\x80",
                                     "\xE0\x9F\xBF",
                                     "\xED\x9F\xBF",
                                     "\xED\xA0\x80",
                                     "\xEF\xBF\xBD",
                                     "\xEF\xBF\xBE",
                                     "\xEF\xBF\xBF",
                                     "\xF0\x9F\x98\x80",
                                     "\xC0\x80",
                                     "\xC2\x80",
                                     "\x80",
                                     "\xC3",
                                     "\xE4\xB8",
                                     ">",
                                     "&",
                                     "]",
                                     "]]>",
                                     "\r",
                                     "\t",
                                     "\n",
                                     " ",
                                     "\x01",
                                     "\x1F",
                                     "\x7F",
                                     std::string_view("\0", 1),
                                     "~",
                                     "\xC3\xA9",
                                     "\xE4\xB8\xAD",
                                     "\xFF",
                                     "&amp;"};
  for (const std::string_view filler : {"y", "\xE4\xB8\xAD"}) {
    for (const std::string_view probe : probes) {
      for (std::size_t len = 0; len <= 40; len += filler.size()) {
        for (std::size_t at = 0; at <= len; ++at) {
          std::string text;
          while (text.size() < len) text += filler;
          text.insert(at, probe);
          const std::string doc = "<r><a/>" + text + "<a/>" + text + "</r>" + std::string(40, '\n');
          if (!agree(parseWhole(doc), parseByteByByte(doc), doc, "one byte a piece")) return;
        }
      }
    }
  }
}

// Random tag-dense documents, most of them then damaged at one byte, read whole (where tags are
// read where they lie) and one byte a piece (where every tag is carried to the next piece): the
// same events, verdict and error every time.
TEST(XmlReaderTest, WholeTagsReadAsTheyDoByteByByte) {
  std::mt19937 rng(29);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::string_view valueParts[] = {"v",        "00A1B2",       " ",  "\"",   "'",     "&amp;",
                                         "&#x4E2D;", "\xE4\xB8\xAD", "\t", "\r\n", "&bad;", "<",
                                         "\x01"};
  const std::string_view blanks[] = {" ", " ", " ", "  ", "\t", "\n", ""};
  auto name = [&] {
    std::string n = pick(3) == 0 ? "" : "w:";
    const std::size_t len = 1 + pick(pick(4) == 0 ? 40 : 8);
    for (std::size_t i = 0; i < len; ++i) n += static_cast<char>('a' + pick(4));
    if (pick(30) == 0) n += "\xC3\xA9";
    return n;
  };
  std::size_t differ = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string doc = "<root>";
    std::vector<std::string> open;
    std::vector<std::pair<std::string, std::string>> made;  // each tag, and its name if not empty
    for (int tag = 0; tag < 40; ++tag) {
      if (!open.empty() && pick(3) == 0) {
        doc += "</" + open.back() + (pick(8) == 0 ? " >" : ">");
        open.pop_back();
        continue;
      }
      // Word repeats its tags: some are copies of earlier ones, in runs that may be known by then.
      if (!made.empty() && pick(3) == 0) {
        const auto& [text, n] = made[pick(made.size())];
        doc += text;
        if (!n.empty()) open.push_back(n);
        continue;
      }
      const std::size_t from = doc.size();
      const std::string n = name();
      doc += "<" + n;
      const std::size_t attrs = pick(5) == 0 ? pick(40) : pick(4);
      std::vector<std::string> names;
      for (std::size_t a = 0; a < attrs; ++a) {
        names.push_back(pick(20) == 0 && !names.empty() ? names[pick(names.size())] : name());
        const char quote = pick(2) == 0 ? '"' : '\'';
        std::string value;
        for (std::size_t k = pick(6); k > 0; --k) {
          const std::string_view part = valueParts[pick(pick(4) == 0 ? 13 : 3)];
          if (part.size() != 1 || part[0] != quote) value += part;
        }
        doc += std::string(blanks[pick(7)]) + names.back() + (pick(10) == 0 ? " = " : "=") + quote +
               value + quote;
      }
      doc += blanks[pick(7)];
      const bool empty = pick(3) == 0;
      doc += empty ? "/>" : ">";
      if (!empty) open.push_back(n);
      made.emplace_back(doc.substr(from), empty ? "" : n);
      if (pick(2) == 0) doc += "x";
    }
    while (!open.empty()) {
      doc += "</" + open.back() + ">";
      open.pop_back();
    }
    doc += "</root>" + std::string(32, '\n');
    if (pick(4) != 0) doc[pick(doc.size())] = "<>/='\" &x\x80"[pick(11)];
    if (!agree(parseWhole(doc), parseByteByByte(doc), doc, "one byte a piece") && ++differ == 3) {
      return;
    }
  }
}

// A start tag that lies whole in the input is read where it lies. Each tag here is read once,
// then again with one byte changed (at every place, to each byte that means something in a tag),
// after text that puts it at several places of a 64-byte block: read whole, each must come out as
// it does one byte a piece, where every tag is carried.
TEST(XmlReaderTest, TagsChangedAtOneByteReadWholeAsByteByByte) {
  const std::string_view tags[] = {
      "a>",
      "w:t>",
      "w:r/>",
      "abcdefghijklmn>",   // the longest name kept in one step
      "abcdefghijklmno>",  // one longer
      "w:t xml:space=\"preserve\">",
      "w:pStyle w:val=\"Heading1\"/>",
      "a b='1' c=\"2\" d=''>",
      "w:b w:val=\"x>y\"/>",  // a '>' in a value
      "w:lang w:eastAsia=\"\xE4\xB8\xAD\"/>",
      "p:abcdefghijkl x=\"0123456789\">",  // 31 bytes
      "p:abcdefghijkl x=\"01234567890\">",
      "p:abcdefghijkl x=\"012345678901\">",
      "p x=\"0123456789012345678901234\"/>",
      "w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\">",
      "w:b w:val=\"0123456789012345678901>y\"/>",  // a '>' before the 33rd byte
  };
  // Of 32, 33, 63, 64 and 65 bytes (about one and two 32-byte steps): empty, and not.
  std::vector<std::string> sized;
  for (const std::size_t len : {32, 33, 63, 64, 65}) {
    sized.push_back("p x=\"" + std::string(len - 8, 'y') + "\"/>");
    sized.push_back("p x=\"" + std::string(len - 7, 'y') + "\">");
  }
  std::vector<std::string_view> all(std::begin(tags), std::end(tags));
  all.insert(all.end(), sized.begin(), sized.end());
  const char changes[] = {'>', '/', '"', '\'', '=', ' ', '<', '&', 'z', ':', '\t', '\x80'};
  const std::string after(70, '\n');
  std::size_t differ = 0;
  for (const std::string_view tag : all) {
    const std::string name(tag.substr(0, tag.find_first_of(" />")));
    const bool empty = tag.substr(tag.size() - 2) == "/>";
    const std::string close = empty ? "" : "</" + name + ">";
    for (const std::size_t shift : {0, 1, 30, 63}) {
      for (std::size_t at = 0; at <= tag.size(); ++at) {
        for (const char change : changes) {
          std::string changed(tag);
          if (at < tag.size()) {
            if (changed[at] == change) continue;
            changed[at] = change;
          } else if (change != 'z') {
            continue;  // the tag itself, unchanged, once
          }
          const std::string doc = "<r><" + std::string(tag) + close + std::string(shift, 'x') +
                                  "<" + changed + close + "</r>" + after;
          const Outcome whole = parseWhole(doc);
          if (!agree(whole, parseByteByByte(doc), doc, "one byte a piece") && ++differ == 3) {
            return;
          }
          if (at == tag.size()) {
            EXPECT_TRUE(whole.ok) << doc << ": " << whole.error;
          }
        }
      }
    }
  }
}

// A run of tags between two pieces of text is remembered by its bytes (up to 1,024 of them),
// and a later run the same byte for byte, where the elements its end tags close are open
// again, is done as it was done before. Documents here are text and runs from a few shapes of
// Word's, in any order: most leave the same elements open as they found, so that runs come
// again in the same places; some close other elements, or the root, so that a run comes where
// what it closes is not open; some are changed at one byte. Read whole (runs are known), in
// random pieces (runs are cut at the edges) and one byte a piece (no run ever is): the same
// events, verdict and error every time.
TEST(XmlReaderTest, RunsOfTagsReadBeforeAreKnownOnlyWhereTheySayTheSame) {
  const std::string cell = "</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"0\"/></w:tcPr>";
  const std::string runs[] = {
      "</w:t></w:r><w:r><w:t>",
      "</w:t></w:r><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">",
      "</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"BodyText\" /></w:pPr><w:r><w:t>",
      cell + "<w:p><w:r><w:t>",
      cell + "<w:p><w:pPr><w:jc w:val=\"x>\"/></w:pPr><w:r><w:t>",  // a '>' in a value
      cell + "<w:p><w:pPr><w:jc w:val=\"><\"/></w:pPr><w:r><w:t>",  // '<' in a value: wrong
      "</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>",
      // Names of 14 bytes, the longest opened in one step, and 15; a name with no prefix.
      "</w:t></w:r><w:r><w:abcdefghijkl><w:abcdefghijklm/></w:abcdefghijkl><w:t>",
      "</w:t></w:r><w:r><abcdefghijklmnopqrstuvwxyz/><w:t>",
      "</w:t></w:r></w:p></w:tc><w:tc><w:abcdefghijklm><w:p><w:r><w:t>",
      "</w:t></w:r></w:p></w:abcdefghijklm></w:tc><w:tc><w:p><w:r><w:t>",
      // Longer than any remembered, and about as long.
      "</w:t></w:r><w:r><w:rPr><w:x a=\"" + std::string(1000, 'y') + "\"/></w:rPr><w:t>",
      "</w:t></w:r><w:r><w:rPr><w:x a=\"" + std::string(960, 'y') + "\"/></w:rPr><w:t>",
      // These leave other elements open, or close the root.
      "</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>",
      "</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>",
      "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document><w:r><w:t>",
      "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>",
      "</w:t><w:t>",
  };
  const std::size_t kAlike = std::size(runs) - 4;  // those that leave what they found
  const std::string_view texts[] = {"x", "Word", "\xE4\xB8\xAD\xE6\x96\x87", "a b", "&amp;",
                                    " ", "\r\n"};
  std::mt19937 rng(41);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::size_t differ = 0;
  for (int round = 0; round < 400; ++round) {
    std::string doc =
        "<w:document><w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>" + std::string(texts[pick(7)]);
    // Every other document starts with runs that each carry an id of their own, as some
    // writers mark every run: the reader stops looking such runs up, and must find the known
    // ones again after them.
    for (int r = 0; round % 2 == 1 && r < 80; ++r) {
      doc += "</w:t></w:r><w:r w:id=\"" + std::to_string(round * 100 + r) + "\"><w:t>";
      doc += texts[pick(7)];
    }
    for (int r = 0; r < 60; ++r) {
      // The first runs leave what they found, so that most of them are known (a run is
      // entered the second time it comes) before any comes where it does not fit.
      const bool settled = r >= 24;
      std::string run = runs[settled && pick(4) == 0 ? pick(std::size(runs)) : pick(kAlike)];
      if (settled && pick(20) == 0) run[pick(run.size())] = "<>/='\" &x:\x80"[pick(12)];
      doc += run;
      doc += texts[pick(7)];
    }
    doc += "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>";
    const Outcome whole = parseWhole(doc);
    const bool alike =
        agree(whole, parseByteByByte(doc), doc, "one byte a piece") &&
        agree(whole, parse(doc, randomCuts(doc.size(), rng, 300)), doc, "in random pieces");
    if (!alike && ++differ == 3) return;
  }
}

// More runs than the memo has room for, each entered the second time it comes: the memo
// fills, starts over, and fills again, runs that share a place in it put each other out (the
// later one taking the earlier one's room where it fits), and a run that comes again after all
// that is either known as it was or read anew. The events are those of the plain reading.
TEST(XmlReaderTest, MoreRunsThanTheMemoHoldsReadAsTheyDoByteByByte) {
  std::mt19937 rng(5);
  std::vector<std::string> runs;
  runs.reserve(2500);
  for (int i = 0; i < 2500; ++i) {
    // Each longer than those before it: the first time round, none fits in another's room.
    runs.push_back("</w:t></w:r><w:r><w:rPr><w:x a=\"" + std::to_string(i) +
                   std::string(200 + i / 5, 'y') + "\"/></w:rPr><w:t>");
  }
  std::string doc = "<w:document><w:body><w:p><w:r><w:t>x";
  // The third time, a run is known: lookups that find nothing are not so many in a row that
  // the reader stops looking runs up.
  for (const std::string& run : runs) doc += run + "a" + run + "b" + run + "c";
  std::shuffle(runs.begin(), runs.end(), rng);
  for (const std::string& run : runs) doc += run + "c";
  doc += "</w:t></w:r></w:p></w:body></w:document>";
  const Outcome whole = parseWhole(doc);
  EXPECT_TRUE(whole.ok) << whole.error;
  agree(whole, parseByteByByte(doc), "(the long document)", "one byte a piece");
}

// Open elements nest as deep as the document goes, each name read back right when its end tag
// comes: names of every length up to 300 bytes with short prefixes and long ones (longer ones
// need more than one byte to record their length and where their local part starts), non-ASCII
// ones, and a depth of a million.
TEST(XmlReaderTest, DeepNestingKeepsEveryName) {
  std::string open, close, expected, expectedEnd;
  for (std::size_t len = 1; len <= 300; ++len) {
    std::string name = "p" + std::to_string(len) + ":";
    if (len % 3 == 0) name = std::string(len, 'q') + ":";
    while (name.size() < len + 3) name += static_cast<char>('a' + name.size() % 26);
    if (len % 7 == 0) name += "\xE4\xB8\xAD";
    open += "<" + name + ">";
    close = "</" + name + ">" + close;
    const std::string local = name.substr(name.find(':') + 1);
    expected += "<" + local + ">";
    expectedEnd = "</" + local + ">" + expectedEnd;
  }
  const std::string doc = open + close;
  const Outcome whole = parseWhole(doc);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.events, expected + expectedEnd);
  std::mt19937 rng(3);
  expectSame(parse(doc, randomCuts(doc.size(), rng, 50)), whole, "random pieces");

  struct Depth : Handler {
    void startElement(std::string_view name) override {
      if (name != "b") wrong = true;
      ++depth;
      deepest = std::max(deepest, depth);
    }
    void endElement(std::string_view name) override {
      if (name != "b") wrong = true;
      --depth;
    }
    void characters(std::string_view /*text*/) override {}
    int depth = 0, deepest = 0;
    bool wrong = false;
  } depth;
  Reader reader(depth);
  constexpr int kDeep = 1000000;
  std::string opens, closes;
  for (int i = 0; i < 1000; ++i) {
    opens += "<a:b>";
    closes += "</a:b>";
  }
  for (int i = 0; i < kDeep / 1000; ++i) ASSERT_TRUE(reader.feed(opens));
  for (int i = 0; i < kDeep / 1000; ++i) ASSERT_TRUE(reader.feed(closes));
  EXPECT_TRUE(reader.finish()) << reader.error();
  EXPECT_EQ(depth.deepest, kDeep);
  EXPECT_EQ(depth.depth, 0);
  EXPECT_FALSE(depth.wrong);
}

// A start tag with more attributes than the reader keeps by place and length (the rest are kept
// by where they start, past a megabyte of those in memory of its own): a duplicate anywhere
// among them is found, read whole and in random pieces.
TEST(XmlReaderTest, AStartTagOfManyAttributesIsCheckedForDuplicates) {
  std::string tag = "<a";
  std::vector<std::string> names;
  for (int i = 0; i < 200000; ++i) {
    names.push_back("n" + std::to_string(i * 7919 % 200000));
    tag += " " + names.back() + "='v'";
  }
  std::mt19937 rng(5);
  for (const int duplicated : {-1, 0, 17, 100000, 199999}) {
    SCOPED_TRACE(duplicated);
    std::string doc = tag;
    // Odd ones with white space around '=', where the name is read to its end in place.
    if (duplicated >= 0) {
      doc += " " + names[static_cast<std::size_t>(duplicated)] +
             (duplicated % 2 != 0 ? " = ''" : "=''");
    }
    doc += "/>";
    const Outcome whole = parseWhole(doc);
    EXPECT_EQ(whole.ok, duplicated < 0) << whole.error;
    if (duplicated >= 0) {
      EXPECT_NE(whole.error.find("duplicate attribute"), std::string::npos) << whole.error;
    }
    expectSame(parse(doc, randomCuts(doc.size(), rng, 40)), whole, "random pieces");
  }
}

// The XML declaration is judged by its grammar whatever its length: runs of white space and of
// digits of any length, where the grammar allows them and where it does not, and other long
// runs, read whole and one byte a piece, as checkXmlDecl() judges the whole declaration.
TEST(XmlReaderTest, XmlDeclarationsOfAnyLengthAreJudgedByTheirGrammar) {
  std::mt19937 rng(11);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto run = [&](std::string_view bytes, std::size_t most) {
    std::string s;
    for (std::size_t n = pick(most + 1); n > 0; --n) s += bytes[pick(bytes.size())];
    return s;
  };
  auto space = [&](bool required) {
    const std::string s = run(" \t\r\n", pick(3) == 0 ? 3000 : 3);
    return required && s.empty() ? std::string(" ") : s;
  };
  const std::vector<std::string> encodings = {
      "UTF-8", "utf-8", "UTF-88", "UTF-8888", "UTF8", "ISO-8859-1", std::string(3000, 'a')};
  int accepted = 0, refused = 0;
  for (int i = 0; i < 400; ++i) {
    std::string body = space(true) + "version" + space(false) + "=" + space(false) + "'1." +
                       run("0123456789", pick(2) == 0 ? 3000 : 2) + "'";
    if (pick(2) == 0) {
      body += space(true) + "encoding" + space(false) + "=" + space(false) + "\"" +
              encodings[pick(encodings.size())] + "\"";
    }
    if (pick(2) == 0) {
      body += space(true) + "standalone" + space(false) + "=" + space(false) +
              (pick(4) == 0 ? "'maybe'" : "'yes'");
    }
    body += space(false);
    if (pick(8) == 0) body.insert(pick(body.size() + 1), run("0123456789 x.'", 50));
    const std::string doc = "<?xml" + body + "?><a/>";
    const bool wellFormed = checkXmlDecl(body) == nullptr;
    (wellFormed ? accepted : refused)++;
    const Outcome whole = parseWhole(doc);
    ASSERT_EQ(whole.ok, wellFormed) << body << "\n" << whole.error;
    if (!wellFormed) {
      EXPECT_TRUE(whole.error.find("XML declaration") != std::string::npos ||
                  whole.error.find("other than UTF-8") != std::string::npos)
          << whole.error;
    }
    if (i % 10 == 0) agree(whole, parseByteByByte(doc), doc, "one byte a piece");
  }
  EXPECT_GT(accepted, 50);
  EXPECT_GT(refused, 50);
}

}  // namespace
}  // namespace ostrevo::xml
