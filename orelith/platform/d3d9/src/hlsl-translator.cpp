// The HLSL subset to GLSL 3.30: a token pass that checks every name against the declarations and
// the known intrinsics, rewrites types and intrinsics, and wraps the entry function in a GLSL main
// that moves the semantics' attributes and varyings.

#include "hlsl-translator.h"

#include <cctype>
#include <map>
#include <set>

namespace TN {
namespace D3D9 {

namespace hlsl_translator {

// A piece of the HLSL text. The white space before it travels with it, so copy_balanced can put
// function text back with its spacing and line breaks, while line serves the error messages. The
// list closes with one End token whose text is empty.
struct Token {
    enum Kind { Ident, Number, Punct, End } kind;
    std::string text;
    std::string space;  // the white space before it
    int line;
};

// The semantic, not the name, decides where wrap_main takes the value from or sends it; it stays
// empty when the source gives none.
struct Field {
    std::string type, name, semantic;
};

struct Struct {
    std::string name;
    std::vector<Field> fields;
};

// Besides mapping names, this table limits structure members: parse_struct looks here and not in
// _structs, so structures do not nest.
const std::map<std::string, std::string> kTypes = {
    {"float", "float"}, {"float2", "vec2"}, {"float3", "vec3"}, {"float4", "vec4"},
    {"float4x4", "mat4"}, {"sampler2D", "sampler2D"},
};
// An intrinsic's name cannot be given to a function, as parse_function refuses it. The names
// starting with tn_ are defined in kPrelude; the others are GLSL's own.
const std::map<std::string, std::string> kIntrinsics = {
    {"tex2D", "texture"}, {"lerp", "mix"}, {"saturate", "tn_saturate"}, {"mul", "tn_mul"},
    {"fwidth", "fwidth"}, {"abs", "abs"}, {"max", "max"}, {"min", "min"}, {"sqrt", "sqrt"},
    {"dot", "dot"}, {"length", "length"}, {"clamp", "clamp"},
};
const std::set<std::string> kKeywords = {"return", "in"};

// The text must stay at the front of the output, because GLSL wants #version before any other
// code. In tn_mul, v * m takes v as a row vector, so result component i is the dot product of v
// and column i of m. There is only the vector-first overload, so GLSL finds no match for a matrix
// as first argument.
const char kPrelude[] =
    "#version 330 core\n"
    "float tn_saturate (float x) { return clamp (x, 0.0, 1.0); }\n"
    "vec2 tn_saturate (vec2 x) { return clamp (x, 0.0, 1.0); }\n"
    "vec3 tn_saturate (vec3 x) { return clamp (x, 0.0, 1.0); }\n"
    "vec4 tn_saturate (vec4 x) { return clamp (x, 0.0, 1.0); }\n"
    "vec4 tn_mul (vec4 v, mat4 m) { return v * m; }\n";

// Semantics are matched by their exact text: TEXCOORD without its digit is not found, and
// wrap_main then refuses the vertex input.
const std::map<std::string, int> kAttributeLocation = {
    {"POSITION", 0}, {"TEXCOORD0", 1}, {"TEXCOORD1", 2}, {"TEXCOORD2", 3}, {"COLOR0", 4},
};

// On success the list ends with End, which peek and the parsing loops rely on. On failure the
// tokens read so far remain in the list and error names the line.
bool tokenize(const std::string &s, std::vector<Token> *tokens, std::string *error)
{
    size_t i = 0;
    int line = 1;
    while (true) {
        std::string space;
        // The casts to unsigned char matter here and below: the character tests are undefined for
        // negative values, which a plain char can hold for bytes above 127.
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
            line += s[i] == '\n';
            space += s[i++];
        }
        if (i >= s.size()) {
            tokens->push_back({Token::End, "", space, line});
            return true;
        }
        const char c = s[i];
        const size_t start = i;
        Token::Kind kind;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_'))
                ++i;
            kind = Token::Ident;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            // A sign belongs to a number only inside an exponent: 1.5e-3 is one token, while -1.5
            // is the punctuation mark - followed by 1.5. A letter suffix is not taken in either,
            // so 1.0f gives 1.0 and the identifier f.
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                ++i;
                if (i < s.size() && (s[i] == '-' || s[i] == '+'))
                    ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            kind = Token::Number;
        } else if (std::string("{}()[];:,.+-*/=").find(c) != std::string::npos) {
            ++i;
            kind = Token::Punct;
        } else {
            *error = "(" + std::to_string(line) + "): error: unexpected character '" + std::string(1, c) + "'\n";
            return false;
        }
        tokens->push_back({kind, s.substr(start, i - start), space, line});
    }
}

// One to four letters from a single set. Any of xyzw selects that set, so rgb passes, while xg
// fails because g is not in xyzw. The width of the value is not known here: .z on a float2 passes
// and is left to the GLSL compiler.
bool is_swizzle(const std::string &s)
{
    if (s.empty() || s.size() > 4)
        return false;
    const std::string set = s.find_first_of("xyzw") != std::string::npos ? "xyzw" : "rgba";
    return s.find_first_not_of(set) == std::string::npos;
}

// Walks the tokens once with the cursor _p, gathering declarations and function text in two
// strings that run joins at the end. The parse methods start with the cursor on their first token
// and leave it after their last. The tokens never change during the walk, so references to them
// stay valid while the cursor moves.
class Translator {
public:
    Translator(std::vector<Token> tokens, std::string *error) : _t(std::move(tokens)), _error(error) {}

    bool run(const std::string &entry, bool vertex, TranslatedShader *out);

private:
    // Looking past the end gives the End token again, so no caller has to check the length; the
    // list must not be empty.
    const Token &peek(size_t ahead = 0) const { return _t[std::min(_p + ahead, _t.size() - 1)]; }
    // Gives false so that callers can return its result directly. The line reported is that of the
    // token under the cursor, so the cursor must still be at the culprit.
    bool fail(const std::string &what)
    {
        *_error = "(" + std::to_string(peek().line) + "): error: " + what + "\n";
        return false;
    }
    bool expect(const char *text)
    {
        if (peek().text != text)
            return fail(std::string("expected '") + text + "' before '" + peek().text + "'");
        ++_p;
        return true;
    }
    bool is_type(const std::string &name) const { return kTypes.count(name) || _structs.count(name); }
    // Structure names are absent from kTypes and come back unchanged, since structures are
    // declared in GLSL under their own names.
    std::string glsl_type(const std::string &name) const
    {
        auto it = kTypes.find(name);
        return it != kTypes.end() ? it->second : name;
    }
    bool parse_struct();
    bool parse_uniform(TranslatedShader *out);
    bool parse_function(const std::string &entry);
    bool copy_balanced(const char *open, const char *close, std::set<std::string> &locals, std::string *text);
    bool wrap_main(const std::string &entry, bool vertex);

    std::vector<Token> _t;
    size_t _p = 0;
    std::string *_error;
    std::map<std::string, Struct> _structs;
    // _fields pools the members of all structures: a name after a dot is checked against every
    // structure, not against the type of the value before the dot.
    std::set<std::string> _fields, _uniforms, _functions;
    std::string _declarations, _functions_text;
    // The entry's parameter and return types.
    std::string _entry_in, _entry_out, _entry_semantic;
    uint32_t _next_register = 0, _next_sampler = 0;
};

bool Translator::parse_struct()
{
    ++_p;
    Struct s;
    s.name = peek().text;
    if (peek().kind != Token::Ident || is_type(s.name))
        return fail("bad structure name '" + s.name + "'");
    ++_p;
    if (!expect("{"))
        return false;
    // Missing closing braces cannot loop forever, because the empty text of End is no member type
    // and fails below.
    while (peek().text != "}") {
        Field f;
        f.type = peek().text;
        if (!kTypes.count(f.type) || f.type == "sampler2D")
            return fail("unsupported member type '" + f.type + "'");
        ++_p;
        f.name = peek().text;
        if (peek().kind != Token::Ident)
            return fail("expected a member name");
        ++_p;
        if (peek().text == ":") {
            ++_p;
            f.semantic = peek().text;
            ++_p;
        }
        if (!expect(";"))
            return false;
        _fields.insert(f.name);
        s.fields.push_back(f);
    }
    ++_p;
    if (!expect(";"))
        return false;
    _declarations += "struct " + s.name + " {\n";
    for (const Field &f : s.fields)
        _declarations += "  " + glsl_type(f.type) + " " + f.name + ";\n";
    _declarations += "};\n";
    // Registered only once complete; from here on is_type knows the name, so a structure must
    // precede the functions that use it.
    _structs[s.name] = s;
    return true;
}

bool Translator::parse_uniform(TranslatedShader *out)
{
    ++_p;
    // Narrower than kTypes: float3 is a valid type for locals and members but is refused for a
    // uniform.
    static const std::map<std::string, UniformType> kUniformTypes = {
        {"float", UniformType::Float}, {"float2", UniformType::Float2}, {"float4", UniformType::Float4},
        {"float4x4", UniformType::Float4x4}, {"sampler2D", UniformType::Sampler}};
    auto type = kUniformTypes.find(peek().text);
    if (type == kUniformTypes.end())
        return fail("unsupported uniform type '" + peek().text + "'");
    ++_p;
    const std::string name = peek().text;
    if (peek().kind != Token::Ident || _uniforms.count(name))
        return fail("bad uniform name '" + name + "'");
    ++_p;
    if (!expect(";"))
        return false;
    TranslatedUniform u{name, type->second, 0, 0};
    // Samplers and constants are numbered separately, in order of declaration. A constant takes
    // whole registers, without packing: float4x4, float, float2 get registers 0, 4 and 5, and
    // _next_register ends at 6.
    if (u.type == UniformType::Sampler) {
        u.reg = _next_sampler++;
    } else {
        u.register_count = u.type == UniformType::Float4x4 ? 4 : 1;
        u.reg = _next_register;
        _next_register += u.register_count;
    }
    out->uniforms.push_back(u);
    _uniforms.insert(name);
    _declarations += "uniform " + glsl_type(type->first) + " " + name + ";\n";
    return true;
}

// Copies tokens from open to its matching close, checking and rewriting names. A name right after
// a type is declared as a local.
bool Translator::copy_balanced(const char *open, const char *close, std::set<std::string> &locals, std::string *text)
{
    // The cursor must be on open, so that depth becomes 1 with the first token; otherwise the loop
    // would stop after a single token. Only this one kind of bracket is counted.
    int depth = 0;
    std::string previous;
    bool declaring = false;     // inside "type a, b, ..." so a name after a comma is declared
    do {
        const Token &tok = peek();
        if (tok.kind == Token::End)
            return fail("unexpected end of text");
        std::string piece = tok.text;
        if (tok.text == open)
            ++depth;
        else if (tok.text == close)
            --depth;
        // The order of the tests matters. A name after a dot is a member even if a type or local
        // shares its spelling, and a declaration is recognised before the check for undeclared
        // names. So "float4 c = tex2D(s, i.uv);" becomes "vec4 c = texture(s, i.uv);" with c added
        // to locals, provided s, i and uv are known.
        if (tok.kind == Token::Ident) {
            if (previous == ".") {
                if (!_fields.count(tok.text) && !is_swizzle(tok.text))
                    return fail("unknown member or swizzle '" + tok.text + "'");
            } else if (is_type(tok.text)) {
                piece = glsl_type(tok.text);
            } else if (kIntrinsics.count(tok.text)) {
                piece = kIntrinsics.at(tok.text);
            } else if (is_type(previous) || (declaring && previous == ",")) {
                // In "float a, b;" a follows a type and b follows a comma while declaring holds,
                // so both are added. An = or a bracket ends that state, so the v in "float a =
                // max(u, v);" is checked as a use rather than declared.
                locals.insert(tok.text);
                declaring = true;
            } else if (!kKeywords.count(tok.text) && !locals.count(tok.text) && !_uniforms.count(tok.text) &&
                       !_functions.count(tok.text)) {
                return fail("undeclared identifier '" + tok.text + "'");
            }
        }
        else if (tok.text == ";" || tok.text == "=" || tok.text == "(" || tok.text == ")")
            declaring = false;
        *text += tok.space + piece;
        // Keeps the HLSL spelling, not the rewritten piece: is_type knows float4 but not vec4, so
        // the next name would otherwise not count as declared.
        previous = tok.text;
        ++_p;
    } while (depth > 0);
    return true;
}

bool Translator::parse_function(const std::string &entry)
{
    const std::string type = peek().text;
    ++_p;
    const std::string name = peek().text;
    if (peek().kind != Token::Ident || is_type(name) || kIntrinsics.count(name))
        return fail("bad function name '" + name + "'");
    ++_p;
    if (peek().text != "(")
        return fail("expected '(' after '" + name + "'");
    // One set serves parameters and body, so the body sees the parameters. Inner braces open no
    // scope of their own: a name stays known until the function ends.
    std::set<std::string> locals;
    std::string params;
    const size_t params_start = _p;
    if (!copy_balanced("(", ")", locals, &params))
        return false;
    std::string semantic;
    if (peek().text == ":") {
        ++_p;
        semantic = peek().text;
        ++_p;
    }
    if (peek().text != "{")
        return fail("expected a function body");
    std::string body;
    if (!copy_balanced("{", "}", locals, &body))
        return false;
    // The entry's signature is checked on the tokens already copied, since wrap_main has to build
    // the argument and pass on the result. The return type is kept in its HLSL spelling for the
    // comparisons there.
    if (name == entry) {
        // One parameter: in STRUCT name.
        const Token *p = &_t[params_start + 1];
        if (p->text == "in")
            ++p;
        if (!_structs.count(p->text) || p[1].kind != Token::Ident || p[2].text != ")") {
            // Moves the cursor back so the error carries the line of the parameter list rather
            // than that of the end of the body.
            _p = params_start;
            return fail("the entry takes one input structure");
        }
        _entry_in = p->text;
        _entry_out = type;
        _entry_semantic = semantic;
    }
    // The entry is renamed because the generated wrapper is itself called main, and an entry of
    // that name would clash with it.
    _functions_text += glsl_type(type) + " " + (name == entry ? "tn_entry" : name) + " " + params + body + "\n";
    // Added only after the body is copied, so a function can call those defined before it but not
    // itself; GLSL allows no recursion.
    _functions.insert(name);
    return true;
}

// Runs after all declarations are read. It builds head, the inputs and outputs, and body, a main
// that fills arg by semantic, calls tn_entry and hands out the result.
bool Translator::wrap_main(const std::string &entry, bool vertex)
{
    if (_entry_in.empty())
        return fail("entry point '" + entry + "' not found");
    const Struct &in = _structs[_entry_in];
    std::string head, body = "void main () {\n  " + _entry_in + " arg;\n";
    for (const Field &f : in.fields) {
        if (vertex) {
            auto location = kAttributeLocation.find(f.semantic);
            if (location == kAttributeLocation.end())
                return fail("unsupported vertex input semantic '" + f.semantic + "'");
            head += "layout (location = " + std::to_string(location->second) + ") in " + glsl_type(f.type) +
                    " tn_in_" + f.semantic + ";\n";
            body += "  arg." + f.name + " = tn_in_" + f.semantic + ";\n";
        } else if (f.semantic == "POSITION") {
            body += "  arg." + f.name + " = gl_FragCoord;\n";
        } else {
            // The name comes from the semantic alone, so it meets the vertex program's output even
            // if the member names differ: a float2 member uv with TEXCOORD0 gives "in vec2
            // tn_v_TEXCOORD0".
            head += "in " + glsl_type(f.type) + " tn_v_" + f.semantic + ";\n";
            body += "  arg." + f.name + " = tn_v_" + f.semantic + ";\n";
        }
    }
    if (vertex) {
        // Tested before the lookup below, because operator[] on the map would quietly add an empty
        // structure for an unknown name.
        if (!_structs.count(_entry_out))
            return fail("a vertex entry returns an output structure");
        // Not listed in the uniforms of the result, so find does not return it. The epilogue
        // multiplies it by w so that it survives the perspective division: at width 800 it adds
        // 1/800 in a range 2 wide, which is half a pixel. It is added after y is negated, so its
        // own sign is kept.
        head += "uniform vec2 tn_half_pixel;\n";
        body += "  " + _entry_out + " o = tn_entry (arg);\n";
        bool position = false;
        for (const Field &f : _structs[_entry_out].fields) {
            if (f.semantic == "POSITION") {
                body += "  gl_Position = o." + f.name + ";\n";
                position = true;
            } else {
                head += "out " + glsl_type(f.type) + " tn_v_" + f.semantic + ";\n";
                body += "  tn_v_" + f.semantic + " = o." + f.name + ";\n";
            }
        }
        // The epilogue reads gl_Position back to adjust it, so it needs a value by then.
        if (!position)
            return fail("a vertex entry must write POSITION");
        // Rows top-down, and pixel centres on integers as the renderer's offsets expect.
        body += "  gl_Position.y = -gl_Position.y;\n  gl_Position.xy += tn_half_pixel * gl_Position.w;\n";
    } else {
        if (_entry_out != "float4" || _entry_semantic != "COLOR0")
            return fail("a pixel entry returns float4 :COLOR0");
        head += "layout (location = 0) out vec4 tn_fragment;\n";
        body += "  tn_fragment = tn_entry (arg);\n";
    }
    // The head follows the structures and uniforms, and main follows the functions, so everything
    // is declared before GLSL meets its use.
    _declarations += head;
    _functions_text += body + "}\n";
    return true;
}

bool Translator::run(const std::string &entry, bool vertex, TranslatedShader *out)
{
    while (peek().kind != Token::End) {
        const std::string &word = peek().text;
        bool ok;
        // A function is recognised by its return type, which may be a structure declared earlier.
        // Anything else at the top level is refused, including a plain global, which
        // parse_function rejects for lack of a bracket.
        if (word == "struct")
            ok = parse_struct();
        else if (word == "uniform")
            ok = parse_uniform(out);
        else if (is_type(word))
            ok = parse_function(entry);
        else
            ok = fail("unexpected '" + word + "'");
        if (!ok)
            return false;
    }
    if (!wrap_main(entry, vertex))
        return false;
    out->vertex = vertex;
    out->glsl = std::string(kPrelude) + _declarations + _functions_text;
    // Four floats a register, zero until set: 6 registers give 24 floats, and a program with
    // samplers only gets an empty vector.
    out->registers = std::make_shared<std::vector<float>>(size_t(_next_register) * 4, 0.0f);
    return true;
}

} // namespace hlsl_translator

// Compares the exact name, which must not be null, and gives null when there is none. The pointer
// leads into uniforms, so it holds only while that vector is unchanged.
const TranslatedUniform *TranslatedShader::find(const char *name) const
{
    for (const TranslatedUniform &u : uniforms)
        if (u.name == name)
            return &u;
    return nullptr;
}

// An unknown profile or a character outside the subset leaves out untouched. A later failure
// leaves it reset, perhaps with some uniforms but with empty glsl, so it is usable only after
// true.
bool translate_hlsl(const std::string &source, const std::string &entry, const std::string &profile,
                    TranslatedShader *out, std::string *error)
{
    using namespace hlsl_translator;
    static const std::set<std::string> kProfiles = {"vs_2_0", "ps_2_0", "vs_3_0", "ps_3_0"};
    if (!kProfiles.count(profile)) {
        *error = "error: unsupported profile '" + profile + "'\n";
        return false;
    }
    std::vector<Token> tokens;
    if (!tokenize(source, &tokens, error))
        return false;
    Translator translator(std::move(tokens), error);
    *out = TranslatedShader();
    // Only the first letter of the profile counts: vs_2_0 and vs_3_0 give the same GLSL.
    return translator.run(entry, profile[0] == 'v', out);
}

} // namespace D3D9
} // namespace TN
