-- name: Indent Systems (for Show Full Names)
-- group: Indent System
-- description: Indents/unindents systems with the 'Show Full Staff & Group Names' setting.
--
-- The indent module's second command as a script: every staff system that
-- starts inside the selection gets the first-system left margin of the page
-- format when it starts the score or its measure shows full staff names, the
-- other-systems margin otherwise; then every system is saved.

local systems = NCStaffSystems()
systems:LoadAll()
if systems:NeedUpdateLayout() then
  systems:UpdateFullLayout()
  systems:LoadAll()
end

-- The page format of the current part: the score's, or the parts'.
local pageFormat = NCPageFormatPrefs()
local item = NX.GetCurrentPartID() == 0 and NCPageFormatPrefs.kScoreItem or NCPageFormatPrefs.kPartsItem
if not pageFormat:Load(item) then return end
local indented = pageFormat:GetFirstSystemLeftMargin()
local unindented = pageFormat:GetOtherSystemsLeftMargin()

local first, last = selection:GetStartMeasure(), selection:GetEndMeasure()
local measure = NCMeasure()
local seen = {}  -- of several systems starting at one measure, the first counts
for system in systems:Items() do
  local m = system:GetFirstMeasure()
  if m >= first and m <= last and not seen[m] then
    seen[m] = true
    local indent = m == 1
    if m >= 0 and measure:Load(m) and measure:GetShowFullNames() then
      indent = true
    end
    system:SetLeftMargin(indent and indented or unindented)
  end
end

local tag = systems:GetCustomTag()
for system in systems:Items() do
  system:SetCustomTag(tag)
  system:Save()
end
