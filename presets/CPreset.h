// In-memory preset records: CParam (a keyword and a value text), CAttribut
// (a free-form name and value), CPatch (a named list of parameters) and
// CPreset (one preset of the tree or of a bank file).
//
// Containers own what they hold: a preset deletes its parameters,
// attributes and patches; a patch deletes its parameters. Nothing throws;
// refusals are reported as -1.
// Thread-safety: plain data; callers keep writers and readers apart.
#pragma once

#include <string>
#include <vector>

class CParam
{
public:
    /// Texts are shorter than this many bytes.
    static constexpr std::size_t kMaxText = 256;

    CParam() = default;
    /// Takes both texts only when both are non-null and shorter than 256 bytes.
    CParam(const char* id, const char* value);

    /// -1 (unchanged) for null or a text of 256 bytes or more; else 0.
    int SetID(const char* text);
    int SetValue(const char* text);
    const char* GetID() const { return id.c_str(); }
    const char* GetValue() const { return value.c_str(); }

private:
    std::string id;
    std::string value;
};

class CAttribut
{
public:
    CAttribut() = default;
    CAttribut(const char* name, const char* value);
    CAttribut(const CAttribut& other);
    CAttribut& operator=(const CAttribut& other);
    ~CAttribut();

    /// Null when unset.
    const char* GetAttr() const { return name; }
    const char* GetValue() const { return value; }
    void SetAttr(const char* text);
    void SetValue(const char* text);

private:
    char* name = nullptr;
    char* value = nullptr;
};

class CPatch
{
public:
    CPatch() = default;
    CPatch(const CPatch& other);
    CPatch& operator=(const CPatch&) = delete;
    ~CPatch();

    /// Appends; the patch owns `param` from then on.
    void AddParam(CParam* param);
    void ClearParams();
    int SetName(const char* text);
    const char* GetName() const { return name.c_str(); }
    int GetNbParams() const { return static_cast<int>(params.size()); }
    /// Null outside the list.
    CParam* GetParamAt(int index) const;
    /// Takes the entry out of the list without deleting it.
    void RemoveParamAt(int index);

private:
    std::vector<CParam*> params;
    std::string name;
};

class CPreset
{
public:
    CPreset() = default;
    explicit CPreset(bool) {}
    /// Copies name, position, parameters and attributes; origins stay -1,
    /// patches are not copied.
    CPreset(const CPreset& other);
    CPreset& operator=(const CPreset&) = delete;
    ~CPreset();

    /// Append; the preset owns the object from then on.
    void AddParam(CParam* param);
    void AddAttribut(CAttribut* attribute);
    void AddPatch(CPatch* patch);

    int GetNbParams() const { return static_cast<int>(params.size()); }
    int GetNbAttributs() const { return static_cast<int>(attributes.size()); }
    int GetNbPatchs() const { return static_cast<int>(patches.size()); }
    /// Null outside the list.
    CParam* GetParamAt(int index) const;
    CAttribut* GetAttributAt(int index) const;
    CPatch* GetPatchAt(int index) const;
    /// Take the entry out of the list without deleting it.
    void RemoveParamAt(int index);
    void RemoveAttributAt(int index);
    void RemovePatchAt(int index);
    void CleanAttributs();

    int SetName(const char* text);
    const char* GetName() const { return name.c_str(); }

    /// Parses "name=value" (split at the first '='; name and value at most
    /// 127 bytes each). -1 without '=' or for a longer name or value; a name
    /// already present keeps its first value. 0 otherwise.
    int ConsiderAttribut(const char* text);
    bool IsAttrExisting(const char* attrName) const;
    /// Replaces the value of the named attribute or appends one; 0.
    int SetAttrValue(const char* attrName, const char* attrValue);
    int SetFileName(const char*) { return 0; }

    static constexpr std::size_t kMaxAttributeText = 127;

    int position = -1;    // index in its sub-bank; set by the preset tree
    int originBank = -1;  // for an entry of the All bank: the real preset
    int originSubBank = -1;
    int originPreset = -1;

private:
    std::vector<CParam*> params;
    std::vector<CAttribut*> attributes;
    std::vector<CPatch*> patches;
    std::string name = "Preset?";
};
