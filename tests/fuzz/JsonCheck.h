// A dump sink that checks, piece by piece, that the text is one JSON value
// made of objects, arrays and strings, in UTF-8.
#ifndef VORN_TESTS_FUZZ_JSONCHECK_H
#define VORN_TESTS_FUZZ_JSONCHECK_H

#include <cstddef>
#include <string>

#include "JsonLog.h"

namespace vorn_fuzz {

// Runs a state machine over the bytes, so a dump can be checked while it is written without
// keeping its text. Write hands bytes to Step, which treats string contents first and otherwise
// skips blanks and acts on the state. m_kOpen remembers which brackets are open, and the state
// says what may come next. All of this lives in members, so a piece may end anywhere, even inside
// an escape or a UTF-8 sequence. Numbers, true, false and null are rejected.
class CJsonCheck : public QV::CJsonSink {
 public:
  void Write(const char* data, size_t size) override {
    // The first bad byte clears m_bOk for good, and later pieces are then ignored.
    for (size_t i = 0; i < size && m_bOk; ++i) m_bOk = Step(static_cast<unsigned char>(data[i]));
  }
  // Requiring DONE makes empty or cut-off text invalid, even though no byte of it was wrong.
  bool Valid() const { return m_bOk && m_eState == DONE; }

 private:
  enum State { VALUE, VALUE_OR_END, KEY, KEY_OR_END, COLON, NEXT, STRING, ESCAPE, HEX, DONE };

  static bool Blank(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool Hex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool AfterValue() {
    m_eState = m_kOpen.empty() ? DONE : NEXT;
    return true;
  }
  bool Close(char open) {
    if (m_kOpen.empty() || m_kOpen.back() != open) return false;
    m_kOpen.pop_back();
    return AfterValue();
  }
  bool Value(unsigned char c) {
    if (c == '{') m_kOpen += '{', m_eState = KEY_OR_END;
    else if (c == '[') m_kOpen += '[', m_eState = VALUE_OR_END;
    else if (c == '"') m_bKey = false, m_eState = STRING;
    else return false;
    return true;
  }
  bool Key(unsigned char c) {
    if (c != '"') return false;
    m_bKey = true;
    m_eState = STRING;
    return true;
  }
  bool InString(unsigned char c) {
    // The narrowed range holds only for the byte right after the lead. After 0xed it is 0x80 to
    // 0x9f, so ed a0 (a surrogate) fails; after 0xe0 it starts at 0xa0, which bars overlong forms.
    if (m_iNeed > 0) {
      if (c < m_ucLo || c > m_ucHi) return false;
      m_ucLo = 0x80, m_ucHi = 0xbf;
      --m_iNeed;
      return true;
    }
    if (c == '"') {
      if (!m_bKey) return AfterValue();
      m_eState = COLON;
      return true;
    }
    if (c == '\\') m_eState = ESCAPE;
    else if (c < 0x20) return false;
    else if (c >= 0xc2 && c <= 0xdf) m_iNeed = 1;
    else if (c >= 0xe0 && c <= 0xef) m_iNeed = 2, m_ucLo = c == 0xe0 ? 0xa0 : 0x80, m_ucHi = c == 0xed ? 0x9f : 0xbf;
    else if (c >= 0xf0 && c <= 0xf4) m_iNeed = 3, m_ucLo = c == 0xf0 ? 0x90 : 0x80, m_ucHi = c == 0xf4 ? 0x8f : 0xbf;
    else if (c >= 0x80) return false;
    return true;
  }
  bool Step(unsigned char c) {
    switch (m_eState) {
      case STRING: return InString(c);
      case ESCAPE:
        if (c == 'u') {
          m_iHex = 4;
          m_eState = HEX;
          return true;
        }
        m_eState = STRING;
        return std::string("\"\\/bfnrt").find(static_cast<char>(c)) != std::string::npos;
      case HEX:
        if (!Hex(c)) return false;
        if (--m_iHex == 0) m_eState = STRING;
        return true;
      default: break;
    }
    if (Blank(c)) return true;
    switch (m_eState) {
      case VALUE: return Value(c);
      // An end is accepted only right after the opening bracket. After a comma the state is VALUE,
      // so ["a",] fails.
      case VALUE_OR_END: return c == ']' ? Close('[') : Value(c);
      case KEY: return Key(c);
      case KEY_OR_END: return c == '}' ? Close('{') : Key(c);
      case COLON:
        m_eState = VALUE;
        return c == ':';
      case NEXT:
        if (c == ',') {
          // back() has an element here, because AfterValue picks NEXT only while something is
          // open.
          m_eState = m_kOpen.back() == '{' ? KEY : VALUE;
          return true;
        }
        return c == '}' ? Close('{') : c == ']' ? Close('[') : false;
      default: return false;
    }
  }

  State m_eState = VALUE;
  std::string m_kOpen;  // the open objects and arrays, innermost last
  bool m_bKey = false;
  bool m_bOk = true;
  int m_iNeed = 0;  // continuation bytes still due
  unsigned char m_ucLo = 0x80, m_ucHi = 0xbf;
  int m_iHex = 0;
};

}  // namespace vorn_fuzz

#endif
