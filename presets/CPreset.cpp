/*
 * Implements the preset data records and their ownership rules. CParam keeps two bounded strings.
 * CAttribut keeps two heap copies that its copy operations duplicate. CPatch and CPreset keep
 * vectors of raw pointers that they delete in their destructors. The helpers in the anonymous
 * namespace give every list the same behaviour: index lookup with a range check, removal that
 * hands the pointer back without deleting it, and bulk deletion. Attribute text arrives either as
 * "name=value" through ConsiderAttribut or as a separate name and value through SetAttrValue.
 */
#include "CPreset.h"

#include <cstring>

namespace {
char* copyText(const char* text)
{
    // A null text gives a null copy, which is how CAttribut marks an unset name or value.
    if (text == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    // n + 1 bytes so the terminator is copied too.
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool fitsParamText(const char* text)
{
    // The bound is strict: a 255-byte text fits, a 256-byte text does not.
    return text != nullptr && std::strlen(text) < CParam::kMaxText;
}

template<typename T> T* entryAt(const std::vector<T*>& list, int index)
{
    // Negative and past-the-end indexes both give null instead of touching the vector.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return nullptr;
    return list[static_cast<std::size_t>(index)];
}

template<typename T> void removeAt(std::vector<T*>& list, int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < list.size())
        list.erase(list.begin() + index);
}

template<typename T> void deleteAll(std::vector<T*>& list)
{
    for (T* entry : list)
        delete entry;
    // Clearing after the deletes leaves no dangling pointers, so a later destructor or a second
    // call deletes nothing twice.
    list.clear();
}
}  // namespace

// --- CParam ----------------------------------------------------------------

CParam::CParam(const char* newId, const char* newValue)
{
    // Both texts are checked first, so either both are taken or the parameter keeps its two empty
    // strings.
    if (fitsParamText(newId) && fitsParamText(newValue))
    {
        id = newId;
        value = newValue;
    }
}

int CParam::SetID(const char* text)
{
    if (!fitsParamText(text))
        return -1;
    id = text;
    return 0;
}

int CParam::SetValue(const char* text)
{
    if (!fitsParamText(text))
        return -1;
    value = text;
    return 0;
}

// --- CAttribut -------------------------------------------------------------

CAttribut::CAttribut(const char* newName, const char* newValue)
    : name(copyText(newName))
    , value(copyText(newValue))
{}

CAttribut::CAttribut(const CAttribut& other)
    : name(copyText(other.name))
    , value(copyText(other.value))
{}

CAttribut& CAttribut::operator=(const CAttribut& other)
{
    if (this != &other)
    {
        // SetAttr and SetValue copy before freeing, so the assignment holds even when both
        // attributes share the same text.
        SetAttr(other.name);
        SetValue(other.value);
    }
    return *this;
}

CAttribut::~CAttribut()
{
    delete[] name;
    delete[] value;
}

void CAttribut::SetAttr(const char* text)
{
    // The copy is made before the old name is freed, so passing this attribute's own name still
    // works.
    char* copy = copyText(text);
    delete[] name;
    name = copy;
}

void CAttribut::SetValue(const char* text)
{
    char* copy = copyText(text);
    delete[] value;
    value = copy;
}

// --- CPatch ----------------------------------------------------------------

CPatch::CPatch(const CPatch& other)
    : name(other.name)
{
    // A deep copy: each parameter is duplicated, so the two patches never share or double-delete a
    // CParam.
    params.reserve(other.params.size());
    for (const CParam* p : other.params)
        params.push_back(new CParam(*p));
}

CPatch::~CPatch()
{
    deleteAll(params);
}

void CPatch::AddParam(CParam* param)
{
    if (param != nullptr)
        params.push_back(param);
}

void CPatch::ClearParams()
{
    deleteAll(params);
}

int CPatch::SetName(const char* text)
{
    if (text == nullptr)
        return -1;
    name = text;
    return 0;
}

CParam* CPatch::GetParamAt(int index) const
{
    return entryAt(params, index);
}

void CPatch::RemoveParamAt(int index)
{
    removeAt(params, index);
}

// --- CPreset ---------------------------------------------------------------

CPreset::CPreset(const CPreset& other)
    : position(other.position)
    , name(other.name)
{
    params.reserve(other.params.size());
    for (const CParam* p : other.params)
        params.push_back(new CParam(*p));
    attributes.reserve(other.attributes.size());
    for (const CAttribut* a : other.attributes)
        attributes.push_back(new CAttribut(*a));
}

// Each list is deleted, including patches that the copy constructor never copied.
CPreset::~CPreset()
{
    deleteAll(params);
    deleteAll(attributes);
    deleteAll(patches);
}

void CPreset::AddParam(CParam* param)
{
    if (param != nullptr)
        params.push_back(param);
}

void CPreset::AddAttribut(CAttribut* attribute)
{
    if (attribute != nullptr)
        attributes.push_back(attribute);
}

void CPreset::AddPatch(CPatch* patch)
{
    if (patch != nullptr)
        patches.push_back(patch);
}

CParam* CPreset::GetParamAt(int index) const
{
    return entryAt(params, index);
}

CAttribut* CPreset::GetAttributAt(int index) const
{
    return entryAt(attributes, index);
}

CPatch* CPreset::GetPatchAt(int index) const
{
    return entryAt(patches, index);
}

void CPreset::RemoveParamAt(int index)
{
    removeAt(params, index);
}

void CPreset::RemoveAttributAt(int index)
{
    removeAt(attributes, index);
}

void CPreset::RemovePatchAt(int index)
{
    removeAt(patches, index);
}

void CPreset::CleanAttributs()
{
    deleteAll(attributes);
}

int CPreset::SetName(const char* text)
{
    // A null name becomes the empty string rather than keeping the old name.
    name = text != nullptr ? text : "";
    return 0;
}

int CPreset::ConsiderAttribut(const char* text)
{
    if (text == nullptr)
        return -1;
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr)
        return -1;
    // With "gain=0.5", equals points at index 4, so nameLength is 4 and valueLength is 3. An empty
    // name ("=x") passes.
    const std::size_t nameLength = static_cast<std::size_t>(equals - text);
    const std::size_t valueLength = std::strlen(equals + 1);
    if (nameLength > kMaxAttributeText || valueLength > kMaxAttributeText)
        return -1;
    const std::string attrName(text, nameLength);
    // A duplicate name is accepted but ignored, so the first value wins.
    if (IsAttrExisting(attrName.c_str()))
        return 0;
    attributes.push_back(new CAttribut(attrName.c_str(), equals + 1));
    return 0;
}

bool CPreset::IsAttrExisting(const char* attrName) const
{
    if (attrName == nullptr)
        return false;
    for (const CAttribut* a : attributes)
        if (a->GetAttr() != nullptr && std::strcmp(a->GetAttr(), attrName) == 0)
            return true;
    return false;
}

int CPreset::SetAttrValue(const char* attrName, const char* attrValue)
{
    for (CAttribut* a : attributes)
    {
        // A null attrName matches nothing, so it falls through and appends an attribute whose name
        // is null.
        if (a->GetAttr() != nullptr && attrName != nullptr && std::strcmp(a->GetAttr(), attrName) == 0)
        {
            a->SetValue(attrValue);
            return 0;
        }
    }
    // Appending when no name matches makes this an insert-or-update; it returns 0 in both cases.
    attributes.push_back(new CAttribut(attrName, attrValue));
    return 0;
}
