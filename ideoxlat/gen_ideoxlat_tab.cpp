// Generates ideoxlat_tab.cpp, the transliteration table of ideoxlat.so.1, from
// ICU's normalizer and transliterators and glibc's locale transliteration
// tables. Run by the build:
//     gen_ideoxlat_tab <output file> <glibc's C locale source file>
//
// Every assigned BMP code point from U+0080 up, except controls, private use,
// surrogates and noncharacters, is given the simpler form that a target in
// which it is non-identical is most likely to have. ICU's rules below give
// candidate forms, in their order:
//
//  1. Characters that only modify others become nothing: default-ignorable
//     characters (soft hyphen, zero-width characters, bidi controls,
//     variation selectors) and accents, so that a base letter followed by its
//     accent keeps the letter alone. Accents are the nonspacing marks of the
//     Inherited script except overlays: U+0338 turns = into ≠, and dropping
//     it would say the opposite.
//  2. CJK compatibility ideographs become their unified ideographs (their
//     canonical decomposition).
//  3. Compatibility forms become their compatibility decomposition, composed
//     (NFKC), accents stripped as in rule 4 and Latin-ASCII applied:
//     ligatures, super- and subscripts, circled and parenthesised forms,
//     halfwidth and fullwidth forms, presentation forms, spaces.
//     Not when the decomposition holds conjoining Hangul jamo, which targets
//     have less often than the compatibility jamo themselves (rule 5), and not
//     for a spacing accent, whose decomposition would leave a bare space.
//  4. Letters with a canonical decomposition lose its accents and are
//     recomposed, then Latin-ASCII applies: é to e, ά to α, ő to o. Marks of
//     one script (Hebrew points, Indic nuktas) stay, giving the decomposition,
//     which targets of that script can spell. Not in Cyrillic, kana and
//     Hangul, where the mark makes a letter of its own (й, が): rule 5.
//     Symbols are left out: ≠ is = with an overlay.
//  5. Decimal digits of every script become ASCII digits. Letters of scripts
//     other than Latin and Han are romanised, then Latin-ASCII applies; only
//     a single word of printable ASCII counts.
//     Cyrillic tries ICU's BGN/PCGN romanisations of Russian, Ukrainian,
//     Belarusian, Serbian, Macedonian, Bulgarian and Kazakh first, in that
//     order, each letter taken as if inside a word after a consonant (the most
//     frequent position; BGN spells е at a word's start "ye"). ICU's Any-Latin
//     handles the rest of Cyrillic and every other script. ISO 9, which
//     Any-Latin uses for Cyrillic, would leave only "s" for both ш and щ once
//     Latin-ASCII strips its carons.
//     Where this differs from what ICU writes: a capital letter romanised to
//     several capitals is title-cased ("Ch" for Ч), as names are written;
//     ICU's tilde before small kana ("~tsu" for っ) is dropped; Bopomofo is
//     not romanised, since ICU spells each symbol as a Pinyin syllable with a
//     tone digit ("m1" for ㄇ), which reads as nothing on its own.
//  6. Anything else that Latin-ASCII changes takes its result: ß to ss, æ to
//     ae, ø to o, ł to l, þ to th, typographic dashes, quotes and guillemets.
//
// A character BIG5+ encodes never reaches the library from the BIG5+
// modules; it keeps the first of these forms. For a non-identical character
// the library is the only help, so the candidates widen and the first that
// BIG5+ encodes whole wins:
//  - first the character itself in another width that BIG5+ encodes (a code
//    point whose compatibility decomposition is the character alone): ¥ to
//    ￥ U+FFE5, £ to ￡, ¢ to ￠, where a spelling ("JPY") says less;
//  - then the forms of ICU's rules, in order;
//  - then the alternatives of glibc's locale transliteration tables, in their
//    order: those glibc's C.UTF-8 locale reads (its own file and the
//    translit_* files it includes), for what ICU has no form for, or none
//    BIG5+ has: € to EUR, • to o, as glibc's //TRANSLIT writes; then the
//    ASCII forms of the table built into glibc for its C locale, which holds
//    some no file has (Ͱ to H), read through iconv(3).
// When no candidate is all BIG5+, the first of the rules' forms stays, for
// the character a target other than BIG5+ may have; glibc's forms are taken
// only when BIG5+ has them. glibc drops negating marks, which the rules keep:
// its empty form is not taken for them (negates()).
//
// Ideographs without a decomposition and everything without a candidate get
// no entry: the library answers 0 for them. The generator fails when a result
// would exceed the engine's transliteration buffer.
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/big5p_tab.h"
#include "generic_iconv/translit.h"
#include "ideoxlat/glibc_translit.h"

namespace {

using icu::Normalizer2;
using icu::Transliterator;
using icu::UnicodeString;

// The ICU services the rules draw on, created once.
struct icu_services {
    const Normalizer2 *nfc;
    const Normalizer2 *nfd;
    const Normalizer2 *nfkc;
    const Normalizer2 *nfkd;
    std::unique_ptr<Transliterator> latin_ascii;
    std::unique_ptr<Transliterator> any_latin;
    std::vector<std::unique_ptr<Transliterator>> cyrillic_latin;
};

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "gen_ideoxlat_tab: %s\n", message.c_str());
    std::exit(1);
}

void check(UErrorCode status, const std::string &what) {
    if (U_FAILURE(status)) {
        fail(what + ": " + u_errorName(status));
    }
}

std::unique_ptr<Transliterator> transliterator(const char *id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<Transliterator> t(Transliterator::createInstance(id, UTRANS_FORWARD, status));
    check(status, std::string("transliterator ") + id);
    return t;
}

const Normalizer2 *normalizer(const Normalizer2 *(*get)(UErrorCode &), const char *name) {
    UErrorCode status = U_ZERO_ERROR;
    const Normalizer2 *n = get(status);
    check(status, std::string("normalizer ") + name);
    return n;
}

constexpr const char *CYRILLIC_ROMANISATIONS[] = {
    "Russian-Latin/BGN",    "Ukrainian-Latin/BGN", "Belarusian-Latin/BGN", "Serbian-Latin/BGN",
    "Macedonian-Latin/BGN", "Bulgarian-Latin/BGN", "Kazakh-Latin/BGN",
};

icu_services open_icu() {
    icu_services icu;
    icu.nfc = normalizer(Normalizer2::getNFCInstance, "NFC");
    icu.nfd = normalizer(Normalizer2::getNFDInstance, "NFD");
    icu.nfkc = normalizer(Normalizer2::getNFKCInstance, "NFKC");
    icu.nfkd = normalizer(Normalizer2::getNFKDInstance, "NFKD");
    icu.latin_ascii = transliterator("Latin-ASCII");
    icu.any_latin = transliterator("Any-Latin");
    for (const char *id : CYRILLIC_ROMANISATIONS) {
        icu.cyrillic_latin.push_back(transliterator(id));
    }
    return icu;
}

UnicodeString normalized(const Normalizer2 *n, const UnicodeString &s) {
    UErrorCode status = U_ZERO_ERROR;
    UnicodeString out = n->normalize(s, status);
    check(status, "normalize");
    return out;
}

std::u32string to_u32(const UnicodeString &s) {
    std::u32string out;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        out.push_back(static_cast<char32_t>(s.char32At(i)));
    }
    return out;
}

UScriptCode script_of(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    check(status, "uscript_getScript");
    return script;
}

bool is_mark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// The diacritics shared by all scripts; overlays negate rather than decorate.
bool is_accent(UChar32 c) {
    constexpr uint8_t OVERLAY_CLASS = 1;
    return u_charType(c) == U_NON_SPACING_MARK && script_of(c) == USCRIPT_INHERITED &&
           u_getCombiningClass(c) != OVERLAY_CLASS;
}

// Marks that say "not": overlays (≠ is = with U+0338) and the enclosing
// circle backslash of prohibition signs. glibc drops them; the rules do not.
bool negates(UChar32 c) {
    constexpr uint8_t OVERLAY_CLASS = 1;
    constexpr UChar32 COMBINING_ENCLOSING_CIRCLE_BACKSLASH = 0x20E0;
    return is_mark(c) &&
           (u_getCombiningClass(c) == OVERLAY_CLASS || c == COMBINING_ENCLOSING_CIRCLE_BACKSLASH);
}

// Scripts in which a combining mark turns a letter into another letter.
bool marks_make_letters(UScriptCode script) {
    return script == USCRIPT_CYRILLIC || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
           script == USCRIPT_HANGUL;
}

bool is_conjoining_jamo(UChar32 c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xD7B0 && c <= 0xD7FF);
}

bool is_printable_ascii_word(const UnicodeString &s) {
    for (int32_t i = 0; i < s.length(); ++i) {
        if (s[i] <= 0x20 || s[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

bool is_only_spaces(const UnicodeString &s) {
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        if (!u_isUWhiteSpace(s.char32At(i))) {
            return false;
        }
    }
    return true;
}

UnicodeString with_latin_ascii(const icu_services &icu, UnicodeString s) {
    icu.latin_ascii->transliterate(s);
    return s;
}

// Drops accents, except those on a base letter of a script where they make a
// letter of its own, and recomposes what is left.
UnicodeString without_accents(const icu_services &icu, const UnicodeString &s) {
    const UnicodeString decomposed = normalized(icu.nfd, s);
    UnicodeString kept;
    bool base_keeps_marks = false;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (!is_mark(c)) {
            base_keeps_marks = marks_make_letters(script_of(c));
        }
        if (is_accent(c) && !base_keeps_marks) {
            continue;
        }
        kept.append(c);
    }
    return normalized(icu.nfc, kept);
}

// Rule 1.
std::optional<UnicodeString> modifier_form(const icu_services &, UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || is_accent(c)) {
        return UnicodeString();
    }
    return std::nullopt;
}

// Rule 2.
std::optional<UnicodeString> unified_ideograph(const icu_services &icu, UChar32 c) {
    const UnicodeString canonical = normalized(icu.nfd, UnicodeString(c));
    if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) && canonical != UnicodeString(c)) {
        return canonical;
    }
    return std::nullopt;
}

// Rule 3.
std::optional<UnicodeString> compatibility_form(const icu_services &icu, UChar32 c) {
    const UnicodeString original(c);
    if (normalized(icu.nfkd, original) == normalized(icu.nfd, original)) {
        return std::nullopt;
    }
    const UnicodeString composed = normalized(icu.nfkc, original);
    for (int32_t i = 0; i < composed.length(); i = composed.moveIndex32(i, 1)) {
        if (is_conjoining_jamo(composed.char32At(i))) {
            return std::nullopt;
        }
    }
    const UnicodeString simpler = with_latin_ascii(icu, without_accents(icu, composed));
    if (is_only_spaces(simpler) && !u_isUWhiteSpace(c)) {
        return std::nullopt;
    }
    return simpler;
}

// Rule 4.
std::optional<UnicodeString> base_letters(const icu_services &icu, UChar32 c) {
    const UnicodeString original(c);
    if (!u_isalpha(c) || marks_make_letters(script_of(c))) {
        return std::nullopt;
    }
    const UnicodeString stripped = without_accents(icu, original);
    if (stripped == original || is_only_spaces(stripped)) {
        return std::nullopt;
    }
    return with_latin_ascii(icu, stripped);
}

// The letter romanised inside a word, between two lower-case consonants of
// its script, so that word-initial spellings and all-capital digraphs do not
// apply.
UnicodeString romanised_in_word(const Transliterator &t, UChar32 c, UChar32 consonant) {
    const int32_t before = U16_LENGTH(consonant);
    UnicodeString text;
    text.append(consonant).append(c).append(consonant);
    UTransPosition pos{0, text.length(), before, before + U16_LENGTH(c)};
    t.finishTransliteration(text, pos);
    return UnicodeString(text, before, pos.limit - before);
}

UnicodeString romanised_alone(const Transliterator &t, UChar32 c) {
    UnicodeString text(c);
    t.transliterate(text);
    return text;
}

// "Ch" rather than "CH" for Ч: a capital mostly starts a name.
UnicodeString title_cased(UChar32 c, const UnicodeString &s) {
    const UnicodeString rest(s, 1);
    if (!u_isupper(c) || rest.isEmpty() || UnicodeString(rest).toUpper() != rest) {
        return s;
    }
    return UnicodeString(s, 0, 1) + UnicodeString(rest).toLower();
}

// ICU marks small kana with a tilde ("~tsu" for っ); the marker means nothing
// to a reader of plain Latin.
UnicodeString without_small_kana_marker(UChar32 c, UnicodeString s) {
    const UScriptCode script = script_of(c);
    if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) {
        s.findAndReplace(UnicodeString(u"~"), UnicodeString());
    }
    return s;
}

// A romanisation counts only as one word of printable ASCII.
std::optional<UnicodeString> ascii_word(const icu_services &icu, UChar32 c,
                                        const UnicodeString &latin) {
    const UnicodeString ascii = without_small_kana_marker(c, with_latin_ascii(icu, latin));
    if (ascii.isEmpty() || !is_printable_ascii_word(ascii)) {
        return std::nullopt;
    }
    return title_cased(c, ascii);
}

std::optional<UnicodeString> cyrillic_romanisation(const icu_services &icu, UChar32 c) {
    constexpr UChar32 CYRILLIC_SMALL_DE = 0x0434;
    for (const auto &t : icu.cyrillic_latin) {
        if (auto form = ascii_word(icu, c, romanised_in_word(*t, c, CYRILLIC_SMALL_DE))) {
            return form;
        }
    }
    return std::nullopt;
}

// Scripts whose letters are romanised; Bopomofo is left out (header comment).
bool is_romanised_script(UScriptCode script) {
    switch (script) {
        case USCRIPT_LATIN:
        case USCRIPT_HAN:
        case USCRIPT_BOPOMOFO:
        case USCRIPT_COMMON:
        case USCRIPT_INHERITED:
            return false;
        default:
            return true;
    }
}

// Rule 5. Decimal digits of every script become ASCII digits.
std::optional<UnicodeString> romanisation(const icu_services &icu, UChar32 c) {
    if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
        return UnicodeString(static_cast<UChar32>(u'0' + u_charDigitValue(c)));
    }
    const UScriptCode script = script_of(c);
    if (!u_isalpha(c) || !is_romanised_script(script)) {
        return std::nullopt;
    }
    if (script == USCRIPT_CYRILLIC) {
        if (auto form = cyrillic_romanisation(icu, c)) {
            return form;
        }
    }
    return ascii_word(icu, c, romanised_alone(*icu.any_latin, c));
}

// Rule 6.
std::optional<UnicodeString> ascii_spelling(const icu_services &icu, UChar32 c) {
    const UnicodeString ascii = with_latin_ascii(icu, UnicodeString(c));
    if (ascii == UnicodeString(c)) {
        return std::nullopt;
    }
    return ascii;
}

using rule_fn = std::optional<UnicodeString> (*)(const icu_services &, UChar32);

struct rule {
    const char *what;
    rule_fn apply;
};

// The rules of the header comment, in order.
const rule RULES[] = {
    {"modifiers dropped", modifier_form},
    {"compatibility ideographs unified", unified_ideograph},
    {"compatibility forms decomposed", compatibility_form},
    {"accents stripped", base_letters},
    {"other scripts romanised", romanisation},
    {"Latin-ASCII spellings", ascii_spelling},
};
constexpr size_t RULE_COUNT = std::size(RULES);

// Where a candidate form comes from: one of RULES, or beyond them.
constexpr size_t OTHER_WIDTH_SOURCE = RULE_COUNT;
constexpr size_t GLIBC_SOURCE = RULE_COUNT + 1;
constexpr size_t SOURCE_COUNT = RULE_COUNT + 2;

const char *source_name(size_t source) {
    switch (source) {
        case OTHER_WIDTH_SOURCE:
            return "the character in another width BIG5+ has";
        case GLIBC_SOURCE:
            return "glibc's locale transliterations";
        default:
            return RULES[source].what;
    }
}

struct candidate {
    std::u32string form;
    size_t source;
};

// One code point's simpler form and where it came from.
struct entry {
    UChar32 code;
    std::u32string form;
    size_t source;
};

bool big5p_encodes(char32_t v) {
    constexpr char32_t FIRST_NON_ASCII = 0x80;
    if (v < FIRST_NON_ASCII) {
        return true;
    }
    const big5p_map_entry *end = unicode_big5p_tab + UNICODE_BIG5P_TAB_LEN;
    const big5p_map_entry *found =
        std::lower_bound(unicode_big5p_tab, end, v,
                         [](const big5p_map_entry &e, char32_t key) { return e.key < key; });
    return found != end && found->key == v;
}

bool big5p_encodes_all(const std::u32string &form) {
    return std::all_of(form.begin(), form.end(), big5p_encodes);
}

// Everything the candidates are drawn from.
struct form_sources {
    icu_services icu;
    // Per character, the code points BIG5+ encodes whose compatibility
    // decomposition is that character alone, ascending.
    std::map<char32_t, std::vector<char32_t>> other_widths;
    std::map<char32_t, glibc_translit::alternatives> glibc;
};

// The rules' forms in order, up to one that keeps the character as it is.
std::vector<candidate> rule_candidates(const icu_services &icu, UChar32 c) {
    std::vector<candidate> out;
    for (size_t i = 0; i < RULE_COUNT; ++i) {
        if (std::optional<UnicodeString> form = RULES[i].apply(icu, c)) {
            if (*form == UnicodeString(c)) {
                break;
            }
            out.push_back({to_u32(*form), i});
        }
    }
    return out;
}

// The candidates of a non-identical character, in the order of the header
// comment.
std::vector<candidate> candidates_beyond_big5p(const form_sources &sources, UChar32 c,
                                               std::vector<candidate> from_rules) {
    std::vector<candidate> out;
    if (auto widths = sources.other_widths.find(c); widths != sources.other_widths.end()) {
        for (char32_t w : widths->second) {
            out.push_back({std::u32string(1, w), OTHER_WIDTH_SOURCE});
        }
    }
    std::move(from_rules.begin(), from_rules.end(), std::back_inserter(out));
    if (auto alternatives = sources.glibc.find(c); alternatives != sources.glibc.end()) {
        for (const std::u32string &a : alternatives->second) {
            if (!a.empty() || !negates(c)) {
                out.push_back({a, GLIBC_SOURCE});
            }
        }
    }
    return out;
}

std::optional<candidate> first_in_big5p(const std::vector<candidate> &candidates) {
    for (const candidate &k : candidates) {
        if (big5p_encodes_all(k.form)) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<entry> simpler_form(const form_sources &sources, UChar32 c) {
    std::vector<candidate> from_rules = rule_candidates(sources.icu, c);
    std::optional<candidate> chosen;
    if (!from_rules.empty()) {
        chosen = from_rules.front();
    }
    if (!big5p_encodes(static_cast<char32_t>(c))) {
        if (std::optional<candidate> k =
                first_in_big5p(candidates_beyond_big5p(sources, c, std::move(from_rules)))) {
            chosen = std::move(k);
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    return entry{c, chosen->form, chosen->source};
}

bool needs_no_form(UChar32 c) {
    switch (u_charType(c)) {
        case U_UNASSIGNED:
        case U_CONTROL_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
            return true;
        default:
            return u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT);
    }
}

std::string code_point(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

void check_capacity(const entry &e) {
    if (e.form.size() > TRANSLIT_BUF_CHARS) {
        fail(code_point(static_cast<char32_t>(e.code)) + " transliterates to " +
             std::to_string(e.form.size()) + " characters, more than the buffer's " +
             std::to_string(TRANSLIT_BUF_CHARS));
    }
}

constexpr UChar32 FIRST_NON_ASCII = 0x80;
constexpr UChar32 LAST_BMP = 0xFFFF;

// Fullwidth ￥ for ¥ and the like; canonical equivalents, such as a
// compatibility ideograph for its unified ideograph, are not other widths.
std::map<char32_t, std::vector<char32_t>> other_widths_in_big5p(const icu_services &icu) {
    std::map<char32_t, std::vector<char32_t>> out;
    for (UChar32 x = FIRST_NON_ASCII; x <= LAST_BMP; ++x) {
        if (needs_no_form(x) || !big5p_encodes(static_cast<char32_t>(x))) {
            continue;
        }
        const UnicodeString original(x);
        const UnicodeString compatible = normalized(icu.nfkc, original);
        if (normalized(icu.nfd, original) != original || compatible.countChar32() != 1 ||
            compatible == original) {
            continue;
        }
        out[static_cast<char32_t>(compatible.char32At(0))].push_back(static_cast<char32_t>(x));
    }
    return out;
}

std::vector<entry> build_entries(const form_sources &sources) {
    std::vector<entry> entries;
    for (UChar32 c = FIRST_NON_ASCII; c <= LAST_BMP; ++c) {
        if (needs_no_form(c)) {
            continue;
        }
        if (std::optional<entry> e = simpler_form(sources, c)) {
            check_capacity(*e);
            entries.push_back(std::move(*e));
        }
    }
    return entries;
}

// Every distinct form once, and forms that occur inside a longer one share
// its values.
struct value_pool {
    std::u32string values;
    std::map<std::u32string, size_t> offsets;
};

value_pool build_pool(const std::vector<entry> &entries) {
    std::vector<std::u32string> forms;
    for (const entry &e : entries) {
        forms.push_back(e.form);
    }
    std::sort(forms.begin(), forms.end(), [](const std::u32string &a, const std::u32string &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    value_pool pool;
    for (const std::u32string &form : forms) {
        size_t at = pool.values.find(form);
        if (at == std::u32string::npos) {
            at = pool.values.size();
            pool.values += form;
        }
        pool.offsets[form] = at;
    }
    constexpr size_t MAX_OFFSET = 0xFFFF;
    if (pool.values.size() > MAX_OFFSET) {
        fail("the pool of " + std::to_string(pool.values.size()) +
             " values outgrows the 16-bit offsets");
    }
    return pool;
}

std::string character_name(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    char name[128];
    u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    check(status, "u_charName");
    return name;
}

std::string hex(char32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v));
    return text;
}

std::string describe(const entry &e) {
    std::string text = code_point(static_cast<char32_t>(e.code)) + " " +
                       character_name(static_cast<char32_t>(e.code)) + " ->";
    if (e.form.empty()) {
        text += " nothing";
    }
    for (char32_t v : e.form) {
        text += " " + hex(v);
    }
    return text;
}

void write_header(std::ostream &out, const std::vector<entry> &entries, const value_pool &pool) {
    size_t per_source[SOURCE_COUNT] = {};
    size_t non_identical_in_big5p = 0;
    for (const entry &e : entries) {
        ++per_source[e.source];
        non_identical_in_big5p += big5p_encodes_all(e.form) ? 0 : 1;
    }
    out << "// Transliteration table of ideoxlat.so.1. Generated at build time by\n"
           "// ideoxlat/gen_ideoxlat_tab.cpp; do not edit. The build runs:\n"
           "//     gen_ideoxlat_tab ideoxlat_tab.cpp <glibc's C locale source file>\n"
           "//\n"
           "// Sources: ICU "
        << U_ICU_VERSION << " (Unicode " << U_UNICODE_VERSION
        << "): its normalizer and its Latin-ASCII,\n"
           "// Any-Latin and Cyrillic BGN/PCGN transliterators; glibc's locale\n"
           "// transliteration tables: those of Debian's locales package that its\n"
           "// C.UTF-8 locale reads, and the one its C locale has built in; the BIG5+\n"
           "// table, to choose among them. The generator's header comment gives the\n"
           "// rules and the reasons for each.\n"
           "//\n"
        << "// " << entries.size() << " entries sharing a pool of " << pool.values.size()
        << " values:\n";
    for (size_t i = 0; i < SOURCE_COUNT; ++i) {
        out << "//   " << (i + 1) << ". " << source_name(i) << ": " << per_source[i] << "\n";
    }
    out << "// Forms with a non-identical character: " << non_identical_in_big5p << "\n";
    out << "\n#include \"ideoxlat/ideoxlat_tab.h\"\n\n";
}

void write_entries(std::ostream &out, const std::vector<entry> &entries, const value_pool &pool) {
    out << "// clang-format off\n"
           "extern const ideoxlat_entry ideoxlat_tab[] = {\n";
    for (const entry &e : entries) {
        const size_t offset = e.form.empty() ? 0 : pool.offsets.at(e.form);
        out << "    {0x" << hex(static_cast<char32_t>(e.code)) << ", " << offset << ", "
            << e.form.size() << "},  // " << describe(e) << "\n";
    }
    out << "};\n"
           "extern const size_t ideoxlat_tab_len = "
        << entries.size() << ";\n\n";
}

void write_pool(std::ostream &out, const value_pool &pool) {
    constexpr size_t PER_LINE = 8;
    out << "extern const uint32_t ideoxlat_pool[] = {\n";
    for (size_t i = 0; i < pool.values.size(); ++i) {
        if (i % PER_LINE == 0) {
            out << "    /* " << i << " */";
        }
        out << " 0x" << hex(pool.values[i]) << ",";
        if (i % PER_LINE == PER_LINE - 1 || i + 1 == pool.values.size()) {
            out << "\n";
        }
    }
    out << "};\n"
           "extern const size_t ideoxlat_pool_len = "
        << pool.values.size() << ";\n"
        << "// clang-format on\n";
}

void write_table(const char *path, const std::vector<entry> &entries) {
    const value_pool pool = build_pool(entries);
    std::ostringstream text;
    write_header(text, entries, pool);
    write_entries(text, entries, pool);
    write_pool(text, pool);
    std::ofstream out(path);
    out << text.str();
    if (!out.flush()) {
        fail(std::string("cannot write ") + path);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fail("usage: gen_ideoxlat_tab <output file> <glibc's C locale source file>");
    }
    form_sources sources{open_icu(), {}, glibc_translit::load(argv[2])};
    glibc_translit::add_builtin_c_ascii_forms(sources.glibc);
    sources.other_widths = other_widths_in_big5p(sources.icu);
    write_table(argv[1], build_entries(sources));
    return 0;
}
