/*
 * Builds the table of server answers that seat-map reading tests run over: each row pairs a name
 * with a raw body and a flag. answerWith wraps a seat map in a complete answer, oneSeat puts one
 * student under seat "a101", and the row and seat lambdas append to one shared list, so the result
 * keeps the order written here. Rows run from ordinary answers through escapes, repeated keys,
 * numbers, wrong kinds, nesting depth, bad UTF-8 and broken or cut bodies. The flag is true where
 * the answer is not handed whole to the general reading and false where it is.
 */
#include "SeatMapAnswers.h"

#include <initializer_list>
#include <utility>

// Splices seatMap unescaped at data.data, the only place the seat map belongs, so a caller can
// pass deliberately broken bytes. The same body also names "a101" under user_info and carries
// other members, so a reader that matches text rather than position would pick the wrong value.
QByteArray answerWith(const QByteArray &seatMap)
{
    return R"({"available":true,"time":{"from":"2024-03-05T11:00:00.000Z","to":"2024-03-05T11:30:00.000Z"},)"
           R"("data":{"data":)" +
           seatMap +
           R"(,"areaCountData":[{"area_name":"a1","occupied":1}],"version":42},)"
           R"("user_info":{"student_id":"20231","lock":true,"change_streak":2,"seat":"a101",)"
           R"("message":{"message":"공지","id":"n1"}},"limit":5,"is_activated_device":false})";
}

namespace {

// The student bytes go in raw, so oneSeat("null") gives {"a101":null}; an unfinished student also
// leaves this closing brace inside its text.
QByteArray oneSeat(const QByteArray &student) { return R"({"a101":)" + student + "}"; }

// The reservation window every answer needs to be read at all.
const QByteArray window = R"("time":{"from":"2024-03-05T11:00:00.000Z","to":"2024-03-05T11:30:00.000Z"})";

// The ordinary, well-formed student most rows build on.
const QByteArray hong = R"({"student_id":"20231","name":"홍길동","sex":"m"})";

} // namespace

QList<SeatMapAnswer> seatMapAnswers()
{
    QList<SeatMapAnswer> answers;
    // Captures answers by reference, so every row lands in the list returned below, in the order
    // written.
    const auto row = [&](const QByteArray &name, const QByteArray &body, bool direct) {
        answers.append({name, body, direct});
    };
    // Shortcut for rows that vary only the student: it becomes the sole seat "a101" of a full
    // answer.
    const auto seat = [&](const char *name, const QByteArray &student, bool direct) {
        row(name, answerWith(oneSeat(student)), direct);
    };

    // The usual form and its plain variations.
    row("one seat", answerWith(oneSeat(hong)), true);
    row("no seats", answerWith("{}"), true);
    // Uses all four whitespace characters JSON allows.
    row("no seats, spaced", answerWith("{ \t\r\n}"), true);
    row("several seats",
        answerWith(R"({"a101":{"student_id":"1","name":"가","sex":"f"},"b305":{"student_id":"2","name":"B"},)"
                   R"("s601":{"name":"Ünïcødé 😀","sex":"m","student_id":"3"}})"),
        true);
    // The spaces sit around colons and commas at every level, and "a102" holds an empty student.
    row("whitespace everywhere",
        answerWith(" {\n\t\"a101\" :\r\n { \"student_id\" : \"1\" ,\t\"name\":\"x\" } ,\n\"a102\":{ } } "), true);
    row("leading and trailing whitespace", " \n" + answerWith(oneSeat(hong)) + "\r\n\t ", true);
    seat("sex: other letter", R"({"student_id":"1","name":"a","sex":"M"})", true);
    seat("sex: longer text", R"({"student_id":"1","name":"a","sex":"mf"})", true);
    seat("sex: empty", R"({"student_id":"1","name":"a","sex":""})", true);
    seat("sex: null", R"({"student_id":"1","name":"a","sex":null})", true);
    seat("sex: missing", R"({"student_id":"1","name":"a"})", true);
    seat("texts: null", R"({"student_id":null,"name":null})", true);
    seat("texts: empty", R"({"student_id":"","name":""})", true);
    seat("empty student", "{}", true);
    // Covers every scalar kind, including -0 and a fifteen-digit integer, beside the one member
    // the reading takes.
    seat("other members: plain values",
         R"({"x":"t","y":0,"z":-0,"w":12,"v":-3.25,"u":123456789012345,"q":0.5,"t":true,"f":false,"n":null,)"
         R"("name":"a"})",
         true);
    seat("other member: Korean key", R"({"이름":"a","name":"b"})", true);
    // Here the inner "version" comes before the map, "time" comes last, and the answer has no
    // user_info.
    row("members around the seat map in another order",
        R"({"limit":5,"data":{"version":42,"data":)" + oneSeat(hong) +
            R"(},"time":{"from":"2024-03-05T11:00:00.000Z","to":"2024-03-05T11:30:00.000Z"}})",
        true);
    // Decoys: "note" holds the text }{"data":{"data":, "extra" and "deep" hold their own data.data
    // pairs, and the real data object has x.data before its own data. Only text, nesting and
    // escape tracking find the right one.
    row("\"data\" written elsewhere",
        "{\"note\":\"}{\\\"data\\\":{\\\"data\\\":\","
        R"("extra":[{"data":{"data":1}},[],"]"],"deep":{"data":{"data":{}}},"data":{"x":{"data":"a"},"data":)" +
            oneSeat(hong) + "}," + window + "}",
        true);
    // Seats z0 to z499 get ids 20000 to 20499; i % 2 gives "f" for even i and "m" for odd i.
    row("many seats", [] {
        QByteArray seats = "{";
        for (int i = 0; i < 500; ++i)
            seats += QStringLiteral(R"("z%1":{"student_id":"%2","name":"학생%1","sex":"%3"},)")
                         .arg(i).arg(20000 + i).arg(QChar(i % 2 ? u'm' : u'f')).toUtf8();
        // Drops the comma after the last seat so the map closes cleanly.
        seats.chop(1);
        return answerWith(seats + "}");
    }(), true);

    // Escapes: the usual ones are decoded here; a student with any other is read the general way from its
    // own bytes.
    seat("escapes: short forms", "{\"name\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"}", true);
    seat("escapes: \\u, both cases", R"({"name":"\u0041\u00e9\u00E9\uac00\uAC00\u007f"})", true);
    seat("escapes: surrogate pair", R"({"name":"a\ud83d\ude00b\uD83D\uDE00"})", true);
    seat("escapes: mixed with UTF-8", R"({"name":"홍\n길동 😀\t"})", true);
    seat("escapes: noncharacter written as escape", R"({"name":"\uffff\ufdd0"})", true);
    row("escapes: in a seat id", answerWith(R"({"\u0061101":{"name":"a"},"a\/b":{}})"), true);
    seat("escapes: \\u0000", R"({"name":"a\u0000b"})", true);
    seat("escapes: lone high surrogate", R"({"name":"\ud83d"})", true);
    seat("escapes: high surrogate before a letter", R"({"name":"\ud83dx"})", true);
    seat("escapes: high surrogate before another escape", R"({"name":"\ud83d\u0041"})", true);
    seat("escapes: two high surrogates", R"({"name":"\ud83d\ud83d"})", true);
    seat("escapes: lone low surrogate", R"({"name":"\ude00"})", true);
    seat("escapes: unknown letter", R"({"name":"\x41"})", true);
    seat("escapes: \\a", R"({"name":"\a"})", true);
    seat("escapes: escaped quote as unknown", "{\"name\":\"\\'\"}", true);
    seat("escapes: short \\u", R"({"name":"\u12"})", false);
    seat("escapes: bad hex digit", R"({"name":"\u12G4"})", false);
    // The backslash escapes the brace that oneSeat adds, so the text runs on into the rest of the
    // answer.
    seat("escapes: backslash at the end", "{\"name\":\"a\\", false);
    seat("escapes: in an unused member", R"({"x":"\ud83d\ude00\n","name":"a"})", true);
    // The bad escape sits in a member nothing reads, and the row stays true.
    seat("escapes: bad in an unused member", R"({"x":"\q","name":"a"})", true);

    // Repeated keys: which one counts is the general reading's choice (for a student's, from its own bytes).
    row("repeated seat", answerWith(R"({"a101":{"name":"a"},"a101":{"name":"b"}})"), false);
    row("repeated seat, one escaped", answerWith(R"({"a101":{"name":"a"},"\u0061101":{"name":"b"}})"), false);
    seat("repeated name", R"({"name":"a","name":"b"})", true);
    seat("repeated student_id", R"({"student_id":"1","student_id":"2"})", true);
    seat("repeated sex", R"({"sex":"m","sex":"f"})", true);
    seat("repeated other member", R"({"x":1,"x":2,"name":"a"})", true);
    seat("escaped member name", R"({"n\u0061me":"b"})", true);
    // chopped(1) removes the answer's final brace so a second top-level "data" can be appended
    // before closing it again.
    row("repeated \"data\" at the top", answerWith(oneSeat(hong)).chopped(1) + R"(,"data":{"data":{}}})", false);
    row("repeated \"data\" inside",
        R"({"data":{"data":)" + oneSeat(hong) + R"(,"data":{}},"time":{"from":"2024-03-05T11:00:00.000Z",)"
        R"("to":"2024-03-05T11:30:00.000Z"}})",
        false);
    row("escaped \"data\" at the top",
        R"({"d\u0061ta":{"data":)" + oneSeat(hong) + R"(},"time":{"from":"2024-03-05T11:00:00.000Z",)"
        R"("to":"2024-03-05T11:30:00.000Z"}})",
        false);
    row("escaped other key at the top", R"({"\u0061vailable":true,"data":{"data":{}},)" + window + "}", false);

    // Numbers in every form, in a member nothing reads: those the general reading takes make the student
    // one for the general reading of its own bytes; the others leave the whole answer to it.
    for (const auto &[number, taken] : std::initializer_list<std::pair<const char *, bool>>{
             {"1e5", true}, {"1E+5", true}, {"-2.5e-3", true}, {"01", false}, {"-01", false}, {"1.", true},
             {".5", true}, {"+1", false}, {"-", false}, {"1e400", false}, {"1234567890123456", true},
             {"0.1234567890123456", true}, {"NaN", false}, {"Infinity", false}, {"0x10", false}, {"1.0.0", false}}) {
        // For "1e5" the student becomes {"x":1e5,"name":"a"}; forms such as "01", "+1" or "1e400"
        // carry false.
        const QByteArray body = answerWith(oneSeat(R"({"x":)" + QByteArray(number) + R"(,"name":"a"})"));
        row("number " + QByteArray(number), body, taken);
    }

    // Other kinds where a text or a student is expected.
    seat("student_id: number", R"({"student_id":20231,"name":"a"})", true);
    seat("student_id: decimal", R"({"student_id":2.5})", true);
    seat("name: true", R"({"name":true})", true);
    seat("sex: number", R"({"sex":1})", true);
    seat("sex: object", R"({"sex":{}})", true);
    // oneSeat turns this into {"a101":null}: a seat with no student object.
    seat("student: null", "null", true);
    seat("student: text", R"("x")", true);
    seat("student: number", "7", true);
    seat("student: array", R"([{"name":"a"}])", true);
    seat("other member: object", R"({"x":{"y":1},"name":"a"})", true);
    seat("other member: array", R"({"x":[1],"name":"a"})", true);
    // Whole numbers where a text is read: taken as written when the general reading writes them back the same.
    seat("student_id: zero", R"({"student_id":0})", true);
    seat("student_id: negative", R"({"student_id":-20231})", true);
    seat("student_id: fifteen digits", R"({"student_id":123456789012345})", true);
    seat("student_id: sixteen digits", R"({"student_id":1234567890123456})", true);
    seat("student_id: minus zero", R"({"student_id":-0})", true);
    seat("student_id: leading zero", R"({"student_id":020231})", false);
    seat("student_id: exponent", R"({"student_id":2e4})", true);
    seat("student_id: minus alone", R"({"student_id":-})", false);
    seat("name: number", R"({"student_id":"1","name":7})", true);
    // Only the second seat has a numeric id, so a fault there must not be lost after a good first
    // seat.
    row("last seat's student_id a number",
        answerWith(R"({"a101":{"student_id":"1","name":"가"},"a102":{"student_id":2,"name":"나"}})"), true);

    // Nested values in a member nothing reads: checked whole, then passed over.
    seat("other member: empty object and array", R"({"x":{},"y":[],"name":"a"})", true);
    seat("other member: nested, spaced", "{\"x\" : { \"y\" : [ 1 , { } , \"t\" ] , \"z\":null } ,\"name\":\"a\"}", true);
    seat("other member: nested texts with escapes", R"({"x":{"\u0079":"\n"},"name":"a"})", true);
    // Exactly 64 brackets inside "x" still give true; the next row adds one and turns false.
    seat("other member: 64 levels", "{\"x\":" + QByteArray(64, '[') + QByteArray(64, ']') + ",\"name\":\"a\"}", true);
    seat("other member: 65 levels", "{\"x\":" + QByteArray(65, '[') + QByteArray(65, ']') + ",\"name\":\"a\"}", false);
    seat("other member: nested, missing value", R"({"x":{"y":},"name":"a"})", false);
    seat("other member: nested, trailing comma", R"({"x":[1,],"name":"a"})", false);
    seat("other member: nested, unclosed", R"({"x":[1,{"y":2],"name":"a"})", false);
    seat("other member: nested, key not a text", R"({"x":{y:1},"name":"a"})", false);
    seat("other member: nested, exponent", R"({"x":[1e5],"name":"a"})", true);
    seat("other member: nested, bad escape", R"({"x":["\q"],"name":"a"})", true);
    // oneSeat closes the student with a brace, which does not match the open brackets.
    seat("other member: nested, cut", R"({"x":[[)", false);

    row("seat map: array", answerWith("[]"), false);
    row("seat map: text", answerWith(R"("a101")"), false);
    row("seat map: null", answerWith("null"), false);
    // An array holding a data object does not count as the data object.
    row("data: array", R"({"data":[{"data":{}}],)" + window + "}", false);
    row("data: missing", "{" + window + "}", false);
    row("seat map: missing", R"({"data":{"version":1},)" + window + "}", false);
    row("top level: array", "[" + answerWith(oneSeat(hong)) + "]", false);
    row("top level: text", R"("data")", false);
    row("empty body", "", false);
    row("not JSON", "<html>", false);

    // Bytes a text may not hold, or that only the general reading may judge.
    seat("control character in a name", "{\"name\":\"a\x01" "b\"}", true);
    seat("raw tab in a name", "{\"name\":\"a\tb\"}", true);
    seat("raw newline in a key", "{\"na\nme\":\"a\"}", true);
    // Valid four-byte UTF-8, unlike the malformed sequences that follow.
    seat("four-byte UTF-8", "{\"name\":\"\xF0\x9F\x98\x80\"}", true);
    seat("lone continuation byte", "{\"name\":\"a\x80\"}", false);
    seat("overlong slash", "{\"name\":\"\xC0\xAF\"}", false);
    seat("overlong three bytes", "{\"name\":\"\xE0\x80\x80\"}", false);
    seat("encoded surrogate", "{\"name\":\"\xED\xA0\x80\"}", false);
    seat("beyond U+10FFFF", "{\"name\":\"\xF4\x90\x80\x80\"}", false);
    seat("truncated sequence", "{\"name\":\"\xE0\xA0\"}", false);
    seat("five-byte lead", "{\"name\":\"\xF8\x88\x80\x80\x80\"}", false);
    seat("noncharacter U+FFFF", "{\"name\":\"\xEF\xBF\xBF\"}", true);
    seat("invalid UTF-8 in a member name", "{\"\xFF\":1,\"name\":\"a\"}", false);
    row("invalid UTF-8 in a seat id", answerWith("{\"a\xC3\":{}}"), false);
    // A byte-order mark before the first brace sends the whole body elsewhere.
    row("byte-order mark", "\xEF\xBB\xBF" + answerWith(oneSeat(hong)), false);
    for (const char *space : {"\f", "\v", "\xC2\xA0", "\x00"}) {
        // qstrlen of "\x00" is 0, so the length falls back to 1 to keep the NUL byte itself.
        const QByteArray body = answerWith("{\"a101\":" + QByteArray(space, qstrlen(space) ? qstrlen(space) : 1) + "{}}");
        // Names come from the first byte in hex: "space 0xc" for \f, "0xb" for \v, "0xc2" for the
        // no-break space and "0x0" for NUL.
        row("space 0x" + QByteArray::number(uchar(space[0]), 16), body, false);
    }

    // Broken structure inside the seat map and around it.
    seat("missing colon", R"({"name" "a"})", false);
    seat("missing comma", R"({"name":"a" "sex":"m"})", false);
    seat("trailing comma", R"({"name":"a",})", false);
    row("trailing comma after a seat", answerWith(R"({"a101":{},})"), false);
    seat("true misspelt", R"({"x":tru,"name":"a"})", false);
    seat("null run on", R"({"x":nullx,"name":"a"})", false);
    // Faults after or around the seat map keep the flag true; only text that shifts quote pairing
    // before the map turns it false.
    row("garbage after the answer", answerWith(oneSeat(hong)) + "x", true);
    row("second value after the answer", answerWith(oneSeat(hong)) + "{}", true);
    row("broken after the seat map", answerWith(oneSeat(hong)).replace(R"("limit":5)", R"("limit":[5})"), true);
    row("broken before the seat map", answerWith(oneSeat(hong)).replace(R"("available":true)", R"("available":[true})"), true);
    // The unclosed "x absorbs the next quote, so every later text and structure boundary is
    // misread up to the seat map.
    row("unbalanced text before the seat map", answerWith(oneSeat(hong)).replace(R"("available":true)", "\"available\":\"x"), false);
    row("bad window", answerWith(oneSeat(hong)).replace("2024-03-05T11:30:00.000Z", "later"), true);
    // 600 levels outside the seat map stay true, unlike the 65-level limit inside a student.
    row("deep nesting around", answerWith(oneSeat(hong)).chopped(1) + R"(,"deep":)" + QByteArray(600, '[') + QByteArray(600, ']') + "}", true);

    row("cut after a backslash before the seat map", "{\"note\":\"\\", false);
    row("cut after a backslash in a seat", R"({"data":{"data":{"a101":{"name":"a)" + QByteArray("\\"), false);

    // Cut off anywhere: inside the seat map, after it and before it.
    const QByteArray whole = answerWith(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m"},"a102":{}})");
    // indexOf("a101") finds the seat map's key, which comes before user_info's. "홍" + 1 cuts
    // inside its three UTF-8 bytes, "a102" + 6 cuts just after that seat's colon, and "areaCount"
    // cuts right after the seat map has closed.
    for (qsizetype length : {qsizetype(1), qsizetype(30), whole.indexOf("a101"), whole.indexOf("홍") + 1,
                             whole.indexOf("\"sex\""), whole.indexOf("a102") + 6, whole.indexOf("areaCount"),
                             whole.size() - 1}) {
        // Every cut is false, for example "cut after 1 bytes", which holds only "{".
        row("cut after " + QByteArray::number(length) + " bytes", whole.left(length), false);
    }
    return answers;
}
