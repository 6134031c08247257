// The framework's classes as scripts see them: one table a class, each
// method bound by its C++ member, named as in the header. docs/scripting.md's
// reference is made from these tables (tests/scripting/print_reference.cpp).
#include "lua_binding.h"
#include "ncbase.h"
#include "nccell.h"
#include "nccollection.h"
#include "ncdocument.h"
#include "ncexpression.h"
#include "ncexpressiondef.h"
#include "nclayout.h"
#include "ncmeasurenumber.h"
#include "ncprefs.h"
#include "ncregion.h"
#include "ncsignature.h"
#include "ncstaff.h"
#include "ncstring.h"
#include "ncui.h"
#include "notavo_host.h"

namespace {

// The host's own calls a script needs where the framework has no class.
struct NXCalls : __NCBase {
  // Supplies the version argument itself, so the bound signature is "() -> int16" and a script has
  // no such value to pass. Being static, it is called without any NXCalls object.
  static int16_t GetCurrentPartID() { return NX_GetCurrentPartID(kCallbackVersion); }
  // The signature that follows is "(int16, uint16) -> int16". The ranges are checked before the
  // host is called: a slot of 40000 raises an argument error for position 1, since int16 ends at
  // 32767, and a list of -1 raises one for position 2.
  static int16_t SlotToInst(int16_t slot, uint16_t list) { return NX_SlotToInst(slot, list, kCallbackVersion); }
};

}  // namespace

// Every bound class, in the reference's order: X(C++ class, Lua name).
#define NTV_LUA_CLASSES(X)                                 \
  X(__NCBase, "__NCBase")                                  \
  X(__NCBaseData, "__NCBaseData")                          \
  X(__NCNoInciOther, "__NCNoInciOther")                    \
  X(__NCInciOther, "__NCInciOther")                        \
  X(__NCCollection, "__NCCollection")                      \
  X(__NCCollectionData, "__NCCollectionData")              \
  X(__NCCollectionInciOther, "__NCCollectionInciOther")    \
  X(NCMeasure, "NCMeasure")                                \
  X(NCMeasures, "NCMeasures")                              \
  X(NCStaffSystem, "NCStaffSystem")                        \
  X(NCStaffSystems, "NCStaffSystems")                      \
  X(NCPage, "NCPage")                                      \
  X(__NCPrefsBase, "__NCPrefsBase")                        \
  X(NCPageFormatPrefs, "NCPageFormatPrefs")                \
  X(NCStaff, "NCStaff")                                    \
  X(NCStaffListElement, "NCStaffListElement")              \
  X(NCStaffListElements, "NCStaffListElements")            \
  X(NCMeasureNumberRegion, "NCMeasureNumberRegion")        \
  X(NCMeasureNumberRegions, "NCMeasureNumberRegions")      \
  X(NCMusicRegion, "NCMusicRegion")                        \
  X(NCCell, "NCCell")                                      \
  X(NCTextExpressionDef, "NCTextExpressionDef")            \
  X(NCExpression, "NCExpression")                          \
  X(NCExpressions, "NCExpressions")                        \
  X(NCKeySignature, "NCKeySignature")                      \
  X(NCTimeSignature, "NCTimeSignature")                    \
  X(NCString, "NCString")                                  \
  X(NCUI, "NCUI")                                          \
  X(NCPart, "NCPart")                                      \
  X(NCParts, "NCParts")                                    \
  X(NCDocument, "NCDocument")                              \
  X(NCDocuments, "NCDocuments")                            \
  X(NXCalls, "NX")

namespace ntvlua {

// Declares the explicit specialisation of BindingOf for one class. C++ wants this before the first
// use that would instantiate the template, and the Method and Constructor entries below are such
// uses. The bodies can only follow later, because they return objects that are themselves built
// from those entries.
#define NTV_DECLARE(C, name) \
  template <>                \
  const ClassBinding* BindingOf<C>();
// One declaration for each of the 33 classes in the list. A class that is listed here but gets no
// NTV_DEFINE further down still compiles and then fails at link time, as AllClasses calls
// BindingOf for each entry.
NTV_LUA_CLASSES(NTV_DECLARE)
#undef NTV_DECLARE

template <class C>
std::string Arg<C*, std::enable_if_t<std::is_base_of_v<__NCBase, std::remove_const_t<C>>>>::Doc() {
  // The class is named in signatures and error texts by its binding, so both follow the
  // ClassBinding's name field. Constness is stripped first: NCStaff* and const NCStaff* both give
  // "NCStaff". A pointer argument of the wrong type then reports "NCStaff or nil", while a
  // reference argument reports plain "NCStaff", because it refuses nil.
  return BindingOf<std::remove_const_t<C>>()->name;
}

namespace {

// Fills two neighbouring ClassBinding fields, constructor and constructorSignature, so it must
// stand exactly where they do. It is variadic because argument types may follow the class:
// NTV_CTOR(NCCell, int32_t, int32_t) gives Constructor<NCCell, int32_t, int32_t>, whose signature
// reads "(int32, int32)". The argument types are chosen here by hand and must suit a constructor
// of the class, or the new expression does not compile.
#define NTV_CTOR(...) Constructor<__VA_ARGS__>::Thunk, &Constructor<__VA_ARGS__>::Signature
// Fills the same two fields with null, which marks a class that scripts cannot construct.
#define NTV_NO_CTOR nullptr, nullptr
// Works on a real array only. Given a pointer it would still compile and divide the pointer's size
// by the element's, so the tables have to be passed by their own names.
#define NTV_COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

using M = NCMeasure;
// Stands in for a method table in a class without methods. C++ has no arrays of length zero, so it
// holds one dummy entry, and NTV_NO_METHODS pairs it with a count of 0 so that the null function
// is not taken for a method.
const FunctionBinding kNone[] = {{"", nullptr, nullptr, false}};

// Method does two things when this table is initialised at program start: it returns the entry,
// and it stores the name in Bound<F, ownership>::name, from which error messages take it. That
// name is kept per function and ownership, so binding one function twice under two names would
// leave both reporting whichever was stored last. Self is checked against the class that declares
// the member, and objects of derived classes pass that check. CreateClone goes through Creator, so
// the clone is deleted when its Lua value is collected.
const FunctionBinding kBaseData[] = {
    Method<&__NCBaseData::Save>("Save"),
    Method<&__NCBaseData::DeleteData>("DeleteData"),
    Method<&__NCBaseData::LoadFirst>("LoadFirst"),
    Method<&__NCBaseData::LoadNext>("LoadNext"),
    Method<&__NCBaseData::GetCustomTag>("GetCustomTag"),
    Method<&__NCBaseData::SetCustomTag>("SetCustomTag"),
    Method<&__NCBaseData::GetLoadedSize>("GetLoadedSize"),
    Method<&__NCBaseData::GetFirstID>("GetFirstID"),
    Method<&__NCBaseData::GetSecondID>("GetSecondID"),
    Method<&__NCBaseData::GetThirdID>("GetThirdID"),
    Creator<&__NCBaseData::CreateClone>("CreateClone"),
};
// Load and SaveNew appear again in kInciOther. The entries do not collide, because each is bound
// from its own class's member pointer and so has its own Bound type, its own argument checks and
// its own stored name.
const FunctionBinding kNoInciOther[] = {
    Method<&__NCNoInciOther::Load>("Load"),
    Method<&__NCNoInciOther::SaveAs>("SaveAs"),
    Method<&__NCNoInciOther::SaveNew>("SaveNew"),
    Method<&__NCNoInciOther::GetItemNo>("GetItemNo"),
};
const FunctionBinding kInciOther[] = {
    Method<&__NCInciOther::Load>("Load"),
    Method<&__NCInciOther::SaveNew>("SaveNew"),
};
// GetItemAt uses the default ownership, kBorrowed: RunBody passes slot 1, the collection, as the
// owner, so the element's value keeps the collection alive and does not delete the element itself.
// A null pointer from the framework reaches the script as nil, not as an error.
const FunctionBinding kCollection[] = {
    Method<&__NCCollection::GetCount>("GetCount"),
    Method<&__NCCollection::GetItemAt>("GetItemAt"),
    Method<&__NCCollection::GetIndexOf>("GetIndexOf"),
};
const FunctionBinding kCollectionData[] = {
    Method<&__NCCollectionData::LoadAll>("LoadAll"),
    Method<&__NCCollectionData::GetCustomTag>("GetCustomTag"),
    Method<&__NCCollectionData::SetCustomTag>("SetCustomTag"),
};
const FunctionBinding kCollectionInciOther[] = {
    Method<&__NCCollectionInciOther::LoadAllForItem>("LoadAllForItem"),
};

const FunctionBinding kMeasure[] = {
    Method<&M::GetBarline>("GetBarline"),
    Method<&M::SetBarline>("SetBarline"),
    Method<&M::GetLeftBarline>("GetLeftBarline"),
    Method<&M::SetLeftBarline>("SetLeftBarline"),
    Method<&M::GetKeySignatureDisplay>("GetKeySignatureDisplay"),
    Method<&M::SetKeySignatureDisplay>("SetKeySignatureDisplay"),
    Method<&M::GetTimeSignatureDisplay>("GetTimeSignatureDisplay"),
    Method<&M::SetTimeSignatureDisplay>("SetTimeSignatureDisplay"),
    Method<&M::GetShowFullNames>("GetShowFullNames"),
    Method<&M::SetShowFullNames>("SetShowFullNames"),
    Method<&M::GetPositioningNotesMode>("GetPositioningNotesMode"),
    Method<&M::SetPositioningNotesMode>("SetPositioningNotesMode"),
};
// Name and value are written separately and nothing compares them, so a mismatched pair would
// compile and give scripts the wrong number under a plausible name. Scripts hand these back as
// plain integers: for an enum parameter Arg checks the int32 range, not membership in the
// enumeration.
const ConstantBinding kMeasureConstants[] = {
    {"BARLINE_STYLE0", M::BARLINE_STYLE0}, {"BARLINE_STYLE1", M::BARLINE_STYLE1},
    {"BARLINE_STYLE2", M::BARLINE_STYLE2}, {"BARLINE_STYLE3", M::BARLINE_STYLE3},
    {"BARLINE_STYLE4", M::BARLINE_STYLE4}, {"BARLINE_FINAL", M::BARLINE_FINAL},
    {"BARLINE_STYLE6", M::BARLINE_STYLE6}, {"DISPLAYSTATE_0", M::DISPLAYSTATE_0},
    {"DISPLAYSTATE_1", M::DISPLAYSTATE_1}, {"DISPLAYSTATE_2", M::DISPLAYSTATE_2},
    {"POSITIONING_MODE0", M::POSITIONING_MODE0}, {"POSITIONING_MODE1", M::POSITIONING_MODE1},
    {"POSITIONING_MODE2", M::POSITIONING_MODE2},
};
// GetItemAt is bound again although kCollection has it. The Lua class given to a result comes from
// the pointer type in the bound member's declaration, so a collection that declares its own
// GetItemAt needs its own entry for that type to reach scripts and the reference. The other
// collections below repeat it in the same way.
const FunctionBinding kMeasures[] = {
    Method<&NCMeasures::LoadRegion>("LoadRegion"),
    Method<&NCMeasures::GetItemAt>("GetItemAt"),
};

// The left margin is the only one this table lets a script change; the top and bottom margins have
// getters alone.
const FunctionBinding kStaffSystem[] = {
    Method<&NCStaffSystem::GetTopMargin>("GetTopMargin"),
    Method<&NCStaffSystem::GetLeftMargin>("GetLeftMargin"),
    Method<&NCStaffSystem::SetLeftMargin>("SetLeftMargin"),
    Method<&NCStaffSystem::GetBottomMargin>("GetBottomMargin"),
    Method<&NCStaffSystem::GetFirstMeasure>("GetFirstMeasure"),
    Method<&NCStaffSystem::GetStopMeasure>("GetStopMeasure"),
    Method<&NCStaffSystem::GetFlags>("GetFlags"),
    Method<&NCStaffSystem::IsOptimized>("IsOptimized"),
    Method<&NCStaffSystem::GetTopStaff>("GetTopStaff"),
    Method<&NCStaffSystem::CalcStavesSpan>("CalcStavesSpan"),
    Method<&NCStaffSystem::CalcHeight>("CalcHeight"),
    Method<&NCStaffSystem::HasPageBreak>("HasPageBreak"),
    Method<&NCStaffSystem::CalcRegion>("CalcRegion"),
};
const FunctionBinding kStaffSystems[] = {
    Method<&NCStaffSystems::GetItemAt>("GetItemAt"),
    Method<&NCStaffSystems::UpdateFullLayout>("UpdateFullLayout"),
    Method<&NCStaffSystems::NeedUpdateLayout>("NeedUpdateLayout"),
};
const FunctionBinding kPage[] = {
    Method<&NCPage::GetPageHeight>("GetPageHeight"),
    Method<&NCPage::GetFirstSystem>("GetFirstSystem"),
    Method<&NCPage::GetTopMargin>("GetTopMargin"),
    Method<&NCPage::GetBottomMargin>("GetBottomMargin"),
    Method<&NCPage::GetPercentage>("GetPercentage"),
    Method<&NCPage::UpdateLayout>("UpdateLayout"),
    Method<&NCPage::CalcLastSystem>("CalcLastSystem"),
    Method<&NCPage::CalcFirstMeasure>("CalcFirstMeasure"),
    Method<&NCPage::CalcLastMeasure>("CalcLastMeasure"),
    Method<&NCPage::CalcInteriorHeight>("CalcInteriorHeight"),
};
// Self is checked as __NCPrefsBase, so an NCPageFormatPrefs is accepted here through its base
// binding and its own table need not list Load.
const FunctionBinding kPrefsBase[] = {
    Method<&__NCPrefsBase::Load>("Load"),
};
const FunctionBinding kPageFormat[] = {
    Method<&NCPageFormatPrefs::GetFirstSystemLeftMargin>("GetFirstSystemLeftMargin"),
    Method<&NCPageFormatPrefs::SetFirstSystemLeftMargin>("SetFirstSystemLeftMargin"),
    Method<&NCPageFormatPrefs::GetOtherSystemsLeftMargin>("GetOtherSystemsLeftMargin"),
    Method<&NCPageFormatPrefs::SetOtherSystemsLeftMargin>("SetOtherSystemsLeftMargin"),
};
const ConstantBinding kPageFormatConstants[] = {
    {"kScoreItem", NCPageFormatPrefs::kScoreItem},
    {"kPartsItem", NCPageFormatPrefs::kPartsItem},
};

// The two name strings are bound with Creator because the caller must free them. With Method they
// would count as borrowed from the staff and would not be deleted. The opposite mistake is worse:
// Creator on a pointer that the framework keeps would delete an object still in use.
const FunctionBinding kStaff[] = {
    Method<&NCStaff::GetTransposeInterval>("GetTransposeInterval"),
    Method<&NCStaff::GetTransposeAlteration>("GetTransposeAlteration"),
    Creator<&NCStaff::CreateFullNameString>("CreateFullNameString"),
    Creator<&NCStaff::CreateTrimmedFullNameString>("CreateTrimmedFullNameString"),
};
const FunctionBinding kStaffListElement[] = {
    Method<&NCStaffListElement::SetStaff>("SetStaff"),
};
const FunctionBinding kStaffListElements[] = {
    Method<&NCStaffListElements::SetStaffListMode>("SetStaffListMode"),
    Method<&NCStaffListElements::GetItemAt>("GetItemAt"),
    Method<&NCStaffListElements::ContainsStaff>("ContainsStaff"),
};

using MNR = NCMeasureNumberRegion;
// CreateDisplayedString is the one entry here whose result the script owns. The others use Method,
// so an object any of them returned would be treated as borrowed from the region.
const FunctionBinding kMeasureNumberRegion[] = {
    Method<&MNR::GetStartMeasure>("GetStartMeasure"),
    Method<&MNR::SetStartMeasure>("SetStartMeasure"),
    Method<&MNR::GetEndMeasure>("GetEndMeasure"),
    Method<&MNR::SetEndMeasure>("SetEndMeasure"),
    Method<&MNR::GetStartNumber>("GetStartNumber"),
    Method<&MNR::SetStartNumber>("SetStartNumber"),
    Method<&MNR::GetBase>("GetBase"),
    Method<&MNR::SetBase>("SetBase"),
    Method<&MNR::GetCountFromOne>("GetCountFromOne"),
    Method<&MNR::SetCountFromOne>("SetCountFromOne"),
    Method<&MNR::ContainsMeasure>("ContainsMeasure"),
    Method<&MNR::GetDisplayedNumber>("GetDisplayedNumber"),
    Creator<&MNR::CreateDisplayedString>("CreateDisplayedString"),
    Method<&MNR::GetShowOnTopStaff>("GetShowOnTopStaff"),
    Method<&MNR::SetShowOnTopStaff>("SetShowOnTopStaff"),
};
const FunctionBinding kMeasureNumberRegions[] = {
    Method<&NCMeasureNumberRegions::GetItemAt>("GetItemAt"),
    Method<&NCMeasureNumberRegions::CalcMeasureNumber>("CalcMeasureNumber"),
};

using R = NCMusicRegion;
// No Load or Save is reachable from a region: its binding derives straight from cBase and not from
// cBaseData, where the record operations are bound.
const FunctionBinding kRegion[] = {
    Method<&R::SetFullDocument>("SetFullDocument"),
    Method<&R::SetCurrentSelection>("SetCurrentSelection"),
    Method<&R::IsEmpty>("IsEmpty"),
    Method<&R::GetStartMeasure>("GetStartMeasure"),
    Method<&R::GetEndMeasure>("GetEndMeasure"),
    Method<&R::GetStartSlot>("GetStartSlot"),
    Method<&R::GetEndSlot>("GetEndSlot"),
    Method<&R::GetStartMeasurePos>("GetStartMeasurePos"),
    Method<&R::GetEndMeasurePos>("GetEndMeasurePos"),
    Method<&R::GetInstrumentList>("GetInstrumentList"),
    Method<&R::IsMeasureIncluded>("IsMeasureIncluded"),
    Method<&R::IsStaffIncluded>("IsStaffIncluded"),
    Method<&R::IsPartial>("IsPartial"),
    Method<&R::IsFullDocumentWidth>("IsFullDocumentWidth"),
    Method<&R::CalcDuration>("CalcDuration"),
    Method<&R::SetFullMeasureStack>("SetFullMeasureStack"),
};
const FunctionBinding kCell[] = {
    Method<&NCCell::GetMeasure>("GetMeasure"),
    Method<&NCCell::GetStaff>("GetStaff"),
    Method<&NCCell::CalcEntryDuration>("CalcEntryDuration"),
};

using TD = NCTextExpressionDef;
// As with the staff names, CreateTextString gives an object that its Lua value owns and that does
// not depend on the definition staying alive.
const FunctionBinding kTextExpressionDef[] = {
    Creator<&TD::CreateTextString>("CreateTextString"),
    Method<&TD::SaveNewTextBlock>("SaveNewTextBlock"),
    Method<&TD::SetDescription>("SetDescription"),
    Method<&TD::GetDescription>("GetDescription"),
    Method<&TD::MakeRehearsalMark>("MakeRehearsalMark"),
    Method<&TD::GetTextBlockNumber>("GetTextBlockNumber"),
    Method<&TD::GetRehearsalMarkStyle>("GetRehearsalMarkStyle"),
    Method<&TD::SetRehearsalMarkStyle>("SetRehearsalMarkStyle"),
    Method<&TD::GetCategoryNumber>("GetCategoryNumber"),
};
// GetPosition and SetPosition need a static_cast because an overloaded name has no single type for
// the template parameter to take. The cast must match the member exactly, const included.
// SetPosition then shows "(int32)": 480 and 480.0 are both accepted, since Lua converts a float
// with an integral value, while 480.5, the string "480" and 3000000000 raise "an integer from
// -2147483648 to 2147483647".
const FunctionBinding kExpression[] = {
    Creator<&NCExpression::CreateTextExpressionDef>("CreateTextExpressionDef"),
    Method<&NCExpression::AssignTextExpressionDef>("AssignTextExpressionDef"),
    Method<&NCExpression::SaveNewToCell>("SaveNewToCell"),
    Method<&NCExpression::GetDefinitionNumber>("GetDefinitionNumber"),
    Method<&NCExpression::SetDefinitionNumber>("SetDefinitionNumber"),
    Method<static_cast<int32_t (NCExpression::*)() const>(&NCExpression::GetPosition)>("GetPosition"),
    Method<static_cast<void (NCExpression::*)(int32_t)>(&NCExpression::SetPosition)>("SetPosition"),
    Method<&NCExpression::GetStaff>("GetStaff"),
    Method<&NCExpression::SetStaff>("SetStaff"),
    Method<&NCExpression::IsTextExpression>("IsTextExpression"),
    Method<&NCExpression::GetStaffListNumber>("GetStaffListNumber"),
};
const FunctionBinding kExpressions[] = {
    Method<&NCExpressions::GetItemAt>("GetItemAt"),
};
const FunctionBinding kKeySignature[] = {
    Method<&NCKeySignature::GetKey>("GetKey"),
    Method<&NCKeySignature::SetKey>("SetKey"),
    Method<&NCKeySignature::GetMode>("GetMode"),
    Method<&NCKeySignature::IsStandard>("IsStandard"),
    Method<&NCKeySignature::CalcSharps>("CalcSharps"),
    Method<&NCKeySignature::CalcFlats>("CalcFlats"),
    Method<&NCKeySignature::MakeString>("MakeString"),
};
const FunctionBinding kTimeSignature[] = {
    Method<&NCTimeSignature::GetBeats>("GetBeats"),
    Method<&NCTimeSignature::SetBeats>("SetBeats"),
    Method<&NCTimeSignature::GetBeatDuration>("GetBeatDuration"),
    Method<&NCTimeSignature::SetBeatDuration>("SetBeatDuration"),
    Method<&NCTimeSignature::MakeString>("MakeString"),
};

// The casts choose the overloads of Append, Insert and IsEqual that take a const char*, so scripts
// pass Lua strings directly; Insert reads "(string, int32)". A number is refused for such a
// parameter, and numbers go through SetInteger or AppendInteger instead. Only the pointer is
// passed, without a length, so C-style reading ends at the first zero byte inside a Lua string.
const FunctionBinding kString[] = {
    Method<&NCString::GetLength>("GetLength"),
    Method<&NCString::SetCString>("SetCString"),
    Method<&NCString::GetCString>("GetCString"),
    Method<&NCString::SetString>("SetString"),
    Method<static_cast<void (NCString::*)(const char*)>(&NCString::Append)>("Append"),
    Method<static_cast<void (NCString::*)(const char*, int32_t)>(&NCString::Insert)>("Insert"),
    Method<static_cast<bool (NCString::*)(const char*) const>(&NCString::IsEqual)>("IsEqual"),
    Method<&NCString::StartsWith>("StartsWith"),
    Method<&NCString::Contains>("Contains"),
    Method<&NCString::GetInteger>("GetInteger"),
    Method<&NCString::SetInteger>("SetInteger"),
    Method<&NCString::AppendInteger>("AppendInteger"),
    Method<&NCString::TrimVellixTags>("TrimVellixTags"),
    Method<&NCString::TrimVellixFontTags>("TrimVellixFontTags"),
};

// Static functions have no self, so their arguments start at slot 1 and scripts call them with a
// dot. NCUI:AlertError("a", "b") would put the class table in slot 1 and fail there with "a
// string" expected. Both texts of the three cast alerts are required: leaving the second out
// leaves slot 2 empty, which is not a string and raises an error for position 2.
const FunctionBinding kUI[] = {
    Static<NCUI, static_cast<void (*)(const char*, const char*)>(&NCUI::AlertError)>("AlertError"),
    Static<NCUI, &NCUI::AlertYesNo>("AlertYesNo"),
    Static<NCUI, static_cast<void (*)(const char*, const char*)>(&NCUI::AlertNeutral)>("AlertNeutral"),
    Static<NCUI, static_cast<void (*)(const char*, const char*)>(&NCUI::AlertInfo)>("AlertInfo"),
    Static<NCUI, &NCUI::Beep>("Beep"),
    Static<NCUI, &NCUI::RedrawDocument>("RedrawDocument"),
    Static<NCUI, &NCUI::IsPageView>("IsPageView"),
    Static<NCUI, &NCUI::GetCurrentPage>("GetCurrentPage"),
    Static<NCUI, &NCUI::GetZoomLevel>("GetZoomLevel"),
    Static<NCUI, &NCUI::MoveToMeasure>("MoveToMeasure"),
};
const FunctionBinding kPart[] = {
    Method<&NCPart::GetID>("GetID"),
    Method<&NCPart::GetDocumentID>("GetDocumentID"),
    Method<&NCPart::IsScore>("IsScore"),
    Method<&NCPart::GetName>("GetName"),
};
// LoadAll has to be listed here because NCParts is bound under cCollection, whose table has no
// LoadAll; the one in kCollectionData belongs to a branch that this class is not on.
const FunctionBinding kParts[] = {
    Method<&NCParts::LoadAll>("LoadAll"),
    Method<&NCParts::GetItemAt>("GetItemAt"),
    Method<&NCParts::GetCurrent>("GetCurrent"),
};
const FunctionBinding kDocument[] = {
    Method<&NCDocument::GetID>("GetID"),
    Method<&NCDocument::GetPath>("GetPath"),
};
// Bound under cCollection like NCParts, and therefore also with a LoadAll of its own.
const FunctionBinding kDocuments[] = {
    Method<&NCDocuments::LoadAll>("LoadAll"),
    Method<&NCDocuments::GetItemAt>("GetItemAt"),
};
// The class parameter serves only to find the binding that labels errors; the call itself goes
// straight to the static wrapper.
const FunctionBinding kNX[] = {
    Static<NXCalls, &NXCalls::GetCurrentPartID>("GetCurrentPartID"),
    Static<NXCalls, &NXCalls::SlotToInst>("SlotToInst"),
};

// Fills the methods and methodCount fields together, so the count follows the table when entries
// are added or removed: kCollection gives 3. The tables carry no closing entry, so the count is
// their only bound.
#define NTV_METHODS(a) a, NTV_COUNT(a)
#define NTV_NO_METHODS kNone, 0
#define NTV_CONSTANTS(a) a, NTV_COUNT(a)
// A null pointer is enough here, with the count of 0 saying there is nothing to read.
#define NTV_NO_CONSTANTS nullptr, 0

// A derived binding needs only the address of its base, and these declarations allow that wherever
// the base's definition stands. The unnamed namespace keeps the objects local to this file in
// spite of extern.
extern const ClassBinding cBase, cBaseData, cNoInciOther, cInciOther, cCollection, cCollectionData,
    cCollectionInciOther, cPrefsBase;

// The fields are filled by position: name, header, description, base, the constructor pair, the
// methods pair, the constants pair, collection. The null base ends the chain of bases. The
// bindings hold only addresses and constants and so are ready before any code runs, whereas the
// method tables they point to are filled during start-up.
const ClassBinding cBase{"__NCBase", "ncbase.h", "The root of every framework class", nullptr, NTV_NO_CTOR,
                         NTV_NO_METHODS, NTV_NO_CONSTANTS, false};
// The base given here must be a true C++ base of the class. ToObject accepts an object by its
// bindings and As then uses static_cast on the strength of that, so a wrong base would yield a
// wrong pointer; only builds with assertions would notice, through the dynamic_cast.
const ClassBinding cBaseData{"__NCBaseData", "ncbase.h", "A host record held by an object", &cBase, NTV_NO_CTOR,
                             NTV_METHODS(kBaseData), NTV_NO_CONSTANTS, false};
const ClassBinding cNoInciOther{"__NCNoInciOther", "ncbase.h", "A record named by its item alone", &cBaseData,
                                NTV_NO_CTOR, NTV_METHODS(kNoInciOther), NTV_NO_CONSTANTS, false};
const ClassBinding cInciOther{"__NCInciOther", "ncbase.h", "A record named by item and inci", &cBaseData,
                              NTV_NO_CTOR, NTV_METHODS(kInciOther), NTV_NO_CONSTANTS, false};
// The final true marks a collection. The flag is not taken over from the base, so each binding
// derived from this one has to set it again.
const ClassBinding cCollection{"__NCCollection", "nccollection.h", "A collection that owns its elements", &cBase,
                               NTV_NO_CTOR, NTV_METHODS(kCollection), NTV_NO_CONSTANTS, true};
const ClassBinding cCollectionData{"__NCCollectionData", "nccollection.h",
                                   "A collection of all host records of one kind", &cCollection, NTV_NO_CTOR,
                                   NTV_METHODS(kCollectionData), NTV_NO_CONSTANTS, true};
const ClassBinding cCollectionInciOther{"__NCCollectionInciOther", "nccollection.h",
                                        "A collection of the incis of one item", &cCollectionData, NTV_NO_CTOR,
                                        NTV_METHODS(kCollectionInciOther), NTV_NO_CONSTANTS, true};
// NTV_CTOR(NCMeasure) names no argument types, so NCMeasure() makes an object that its Lua value
// owns. The 13 constants are attached to this class alone.
const ClassBinding cMeasure{"NCMeasure", "nclayout.h", "One measure: barlines, signatures display, full names",
                            &cNoInciOther, NTV_CTOR(NCMeasure), NTV_METHODS(kMeasure),
                            NTV_CONSTANTS(kMeasureConstants), false};
const ClassBinding cMeasures{"NCMeasures", "nclayout.h", "The measures of a region", &cCollectionData,
                             NTV_CTOR(NCMeasures), NTV_METHODS(kMeasures), NTV_NO_CONSTANTS, true};
const ClassBinding cStaffSystem{"NCStaffSystem", "nclayout.h", "One staff system: margins and measures",
                                &cNoInciOther, NTV_CTOR(NCStaffSystem), NTV_METHODS(kStaffSystem),
                                NTV_NO_CONSTANTS, false};
const ClassBinding cStaffSystems{"NCStaffSystems", "nclayout.h", "Every staff system of the document",
                                 &cCollectionData, NTV_CTOR(NCStaffSystems), NTV_METHODS(kStaffSystems),
                                 NTV_NO_CONSTANTS, true};
const ClassBinding cPage{"NCPage", "nclayout.h", "One page", &cNoInciOther, NTV_CTOR(NCPage), NTV_METHODS(kPage),
                         NTV_NO_CONSTANTS, false};
const ClassBinding cPrefsBase{"__NCPrefsBase", "ncprefs.h", "An option record", &cBaseData, NTV_NO_CTOR,
                              NTV_METHODS(kPrefsBase), NTV_NO_CONSTANTS, false};
const ClassBinding cPageFormat{"NCPageFormatPrefs", "ncprefs.h", "The page format: the systems' left margins",
                               &cPrefsBase, NTV_CTOR(NCPageFormatPrefs), NTV_METHODS(kPageFormat),
                               NTV_CONSTANTS(kPageFormatConstants), false};
const ClassBinding cStaff{"NCStaff", "ncstaff.h", "One staff (instrument)", &cNoInciOther, NTV_CTOR(NCStaff),
                          NTV_METHODS(kStaff), NTV_NO_CONSTANTS, false};
const ClassBinding cStaffListElement{"NCStaffListElement", "ncstaff.h", "One staff of a staff list", &cInciOther,
                                     NTV_CTOR(NCStaffListElement), NTV_METHODS(kStaffListElement),
                                     NTV_NO_CONSTANTS, false};
const ClassBinding cStaffListElements{"NCStaffListElements", "ncstaff.h", "The staves of one staff list",
                                      &cCollectionInciOther, NTV_CTOR(NCStaffListElements),
                                      NTV_METHODS(kStaffListElements), NTV_NO_CONSTANTS, true};
const ClassBinding cMeasureNumberRegion{"NCMeasureNumberRegion", "ncmeasurenumber.h",
                                        "A measure-number region: how measures are numbered", &cNoInciOther,
                                        NTV_CTOR(NCMeasureNumberRegion), NTV_METHODS(kMeasureNumberRegion),
                                        NTV_NO_CONSTANTS, false};
const ClassBinding cMeasureNumberRegions{"NCMeasureNumberRegions", "ncmeasurenumber.h",
                                         "Every measure-number region", &cCollectionData,
                                         NTV_CTOR(NCMeasureNumberRegions), NTV_METHODS(kMeasureNumberRegions),
                                         NTV_NO_CONSTANTS, true};
const ClassBinding cRegion{"NCMusicRegion", "ncregion.h", "A region of measures and staves; `selection` is one",
                           &cBase, NTV_CTOR(NCMusicRegion), NTV_METHODS(kRegion), NTV_NO_CONSTANTS, false};
// NCCell(12, 3) from a script arrives with the class table in slot 1, 12 in slot 2 and 3 in slot
// 3. Conversion starts at slot 2, yet errors count from 1, so a bad 3 is reported as argument 2.
const ClassBinding cCell{"NCCell", "nccell.h", "One measure on one staff", &cBase, NTV_CTOR(NCCell, int32_t, int32_t),
                         NTV_METHODS(kCell), NTV_NO_CONSTANTS, false};
const ClassBinding cTextExpressionDef{"NCTextExpressionDef", "ncexpressiondef.h",
                                      "A text expression definition, rehearsal marks included", &cNoInciOther,
                                      NTV_CTOR(NCTextExpressionDef), NTV_METHODS(kTextExpressionDef),
                                      NTV_NO_CONSTANTS, false};
const ClassBinding cExpression{"NCExpression", "ncexpression.h", "An expression placed in a measure", &cInciOther,
                               NTV_CTOR(NCExpression), NTV_METHODS(kExpression), NTV_NO_CONSTANTS, false};
const ClassBinding cExpressions{"NCExpressions", "ncexpression.h", "The expressions of a measure",
                                &cCollectionInciOther, NTV_CTOR(NCExpressions), NTV_METHODS(kExpressions),
                                NTV_NO_CONSTANTS, true};
// The uint16_t sets the accepted range: NCKeySignature(-1) and NCKeySignature(65536) raise "an
// integer from 0 to 65535" before any object is created.
const ClassBinding cKeySignature{"NCKeySignature", "ncsignature.h", "A key signature value", &cBase,
                                 NTV_CTOR(NCKeySignature, uint16_t), NTV_METHODS(kKeySignature), NTV_NO_CONSTANTS,
                                 false};
// Both arguments are required: a missing one is not a number and raises an argument error.
const ClassBinding cTimeSignature{"NCTimeSignature", "ncsignature.h", "A time signature value", &cBase,
                                  NTV_CTOR(NCTimeSignature, int16_t, int16_t), NTV_METHODS(kTimeSignature),
                                  NTV_NO_CONSTANTS, false};
// The constructor takes no arguments and extra ones are not read, so NCString("abc") ignores the
// text; a script sets it afterwards with SetCString.
const ClassBinding cString{"NCString", "ncstring.h", "The host's text, tags and all", &cBase, NTV_CTOR(NCString),
                           NTV_METHODS(kString), NTV_NO_CONSTANTS, false};
const ClassBinding cUI{"NCUI", "ncui.h", "Message boxes and the document window (static functions)", &cBase,
                       NTV_NO_CTOR, NTV_METHODS(kUI), NTV_NO_CONSTANTS, false};
// The argument is a signed int16_t, which lets the -1 for the current part through the range
// check.
const ClassBinding cPart{"NCPart", "ncdocument.h", "A part, or the score; NCPart(-1) is the current one", &cBase,
                         NTV_CTOR(NCPart, int16_t), NTV_METHODS(kPart), NTV_NO_CONSTANTS, false};
const ClassBinding cParts{"NCParts", "ncdocument.h", "The score and the parts of the document", &cCollection,
                          NTV_CTOR(NCParts), NTV_METHODS(kParts), NTV_NO_CONSTANTS, true};
const ClassBinding cDocument{"NCDocument", "ncdocument.h", "One open document", &cBase, NTV_CTOR(NCDocument, int16_t),
                             NTV_METHODS(kDocument), NTV_NO_CONSTANTS, false};
const ClassBinding cDocuments{"NCDocuments", "ncdocument.h", "The open documents", &cCollection,
                              NTV_CTOR(NCDocuments), NTV_METHODS(kDocuments), NTV_NO_CONSTANTS, true};
// The base is null although NXCalls derives from __NCBase in C++. Nothing makes an NXCalls object
// and its functions check no self, so there is no chain of bases to follow.
const ClassBinding cNX{"NX", "notavo_host.h", "Host calls without a class (static functions)", nullptr, NTV_NO_CTOR,
                       NTV_METHODS(kNX), NTV_NO_CONSTANTS, false};

}  // namespace

// Gives BindingOf its body, which is possible only now that the objects exist. Each class has a
// single binding object, so its address can serve as the identity of the class.
#define NTV_DEFINE(C, luaName, object)  \
  template <>                           \
  const ClassBinding* BindingOf<C>() {  \
    return &object;                     \
  }
// One line for each class in NTV_LUA_CLASSES. The pairing is made by hand, and every object here
// has the same type, so naming the wrong one would compile and make ToObject check against another
// class.
NTV_DEFINE(__NCBase, "", cBase)
NTV_DEFINE(__NCBaseData, "", cBaseData)
NTV_DEFINE(__NCNoInciOther, "", cNoInciOther)
NTV_DEFINE(__NCInciOther, "", cInciOther)
NTV_DEFINE(__NCCollection, "", cCollection)
NTV_DEFINE(__NCCollectionData, "", cCollectionData)
NTV_DEFINE(__NCCollectionInciOther, "", cCollectionInciOther)
NTV_DEFINE(NCMeasure, "", cMeasure)
NTV_DEFINE(NCMeasures, "", cMeasures)
NTV_DEFINE(NCStaffSystem, "", cStaffSystem)
NTV_DEFINE(NCStaffSystems, "", cStaffSystems)
NTV_DEFINE(NCPage, "", cPage)
NTV_DEFINE(__NCPrefsBase, "", cPrefsBase)
NTV_DEFINE(NCPageFormatPrefs, "", cPageFormat)
NTV_DEFINE(NCStaff, "", cStaff)
NTV_DEFINE(NCStaffListElement, "", cStaffListElement)
NTV_DEFINE(NCStaffListElements, "", cStaffListElements)
NTV_DEFINE(NCMeasureNumberRegion, "", cMeasureNumberRegion)
NTV_DEFINE(NCMeasureNumberRegions, "", cMeasureNumberRegions)
NTV_DEFINE(NCMusicRegion, "", cRegion)
NTV_DEFINE(NCCell, "", cCell)
NTV_DEFINE(NCTextExpressionDef, "", cTextExpressionDef)
NTV_DEFINE(NCExpression, "", cExpression)
NTV_DEFINE(NCExpressions, "", cExpressions)
NTV_DEFINE(NCKeySignature, "", cKeySignature)
NTV_DEFINE(NCTimeSignature, "", cTimeSignature)
NTV_DEFINE(NCString, "", cString)
NTV_DEFINE(NCUI, "", cUI)
NTV_DEFINE(NCPart, "", cPart)
NTV_DEFINE(NCParts, "", cParts)
NTV_DEFINE(NCDocument, "", cDocument)
NTV_DEFINE(NCDocuments, "", cDocuments)
NTV_DEFINE(NXCalls, "", cNX)
#undef NTV_DEFINE

const ClassBinding* const* AllClasses(int* count) {
// Drops the name and keeps the call; the comma left after the last entry is allowed in an
// initialiser list.
#define NTV_ENTRY(C, name) BindingOf<C>(),
  // Built on the first call and kept for the life of the program. The order is that of
  // NTV_LUA_CLASSES, where each base stands ahead of the classes derived from it, so a caller
  // walking the array meets the base first.
  static const ClassBinding* const all[] = {NTV_LUA_CLASSES(NTV_ENTRY)};
#undef NTV_ENTRY
  // Null is accepted from a caller that does not want the count, which is 33 for the present list.
  // The array has no null entry at its end, so a loop over it needs this number.
  if (count) *count = NTV_COUNT(all);
  // The array is static and stays valid after the return; the caller must not free it.
  return all;
}

}  // namespace ntvlua
