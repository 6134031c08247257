-- name: Rehearsal Marks at Section Starts
-- group: Rehearsal Marks
-- description: Rehearsal marks at measure 1 and after every final barline.
--
-- The rehearsal-marks module's command as a script: a mark on the top staff
-- at every section start of the selection that has none, lettered by the
-- host; the user is asked first when marks would be lettered anew or run
-- past Z.

local TITLE = "Rehearsal Marks"
local first, last = selection:GetStartMeasure(), selection:GetEndMeasure()
if selection:IsEmpty() or first < 1 then return end
local top = NX.SlotToInst(1, 0)
if top <= 0 then return end
local document = NCMusicRegion()
document:SetFullDocument()
local lastMeasure = math.max(document:GetEndMeasure(), last)

-- Rehearsal-mark definitions by number, and the first in the letters style.
local isMarkDefinition, letters = {}, 0
local function IsRehearsalMark(expression)
  if not expression:IsTextExpression() then return false end
  local number = expression:GetDefinitionNumber()
  if isMarkDefinition[number] == nil then
    local definition = expression:CreateTextExpressionDef()
    local style = definition and definition:GetRehearsalMarkStyle() or 0
    isMarkDefinition[number] = style >= 1 and style <= 6
    if style == 1 and letters == 0 then letters = number end
  end
  return isMarkDefinition[number]
end

local expression, measure = NCExpression(), NCMeasure()
local function MarksIn(m)
  local marks = 0
  for inci = 0, 32767 do
    if not expression:Load(m, inci) then break end
    if IsRehearsalMark(expression) then marks = marks + 1 end
  end
  return marks
end
local function StartsSection(m)
  if not measure:Load(m) then return false end
  return m == 1 or (measure:Load(m - 1) and measure:GetBarline() == NCMeasure.BARLINE_FINAL)
end

local before, inside, insideAfterNew, after, newMarks = 0, 0, 0, 0, {}
for m = 1, lastMeasure do
  local marks = MarksIn(m)
  if m < first then before = before + marks
  elseif m > last then after = after + marks
  else
    inside = inside + marks
    if #newMarks > 0 then insideAfterNew = insideAfterNew + marks end
    if StartsSection(m) and marks == 0 then newMarks[#newMarks + 1] = m end
  end
end
if #newMarks == 0 then return end

local inScore = before + inside + after + #newMarks
if inScore > 26 or insideAfterNew + after > 0 then
  local function Marks(n) return n .. " rehearsal mark" .. (n == 1 and "" or "s") end
  local text = ""
  if inScore > 26 then
    text = text .. "The score gets " .. Marks(inScore) ..
           ", more than the letters A to Z: the marks after Z are lettered AA, BB and so on. "
  end
  if insideAfterNew > 0 then
    text = text .. "The selection has " .. Marks(insideAfterNew) .. " after its first new one, which will be lettered anew. "
  end
  if after > 0 then
    text = text .. "The score has " .. Marks(after) .. " after the selection, which will be lettered anew. "
  end
  if NCUI.AlertYesNo(text .. "Place the rehearsal marks?", TITLE) ~= 0 then return end
end

local definition = NCTextExpressionDef()
if letters ~= 0 then
  assert(definition:Load(letters), "The rehearsal marks could not be placed; the score is unchanged.")
else
  local description = NCString()
  description:SetCString("Rehearsal Mark")
  definition:SetDescription(description)
  definition:SetRehearsalMarkStyle(1)
  assert(definition:SaveNew(), "The rehearsal marks could not be placed; the score is unchanged.")
end
for _, m in ipairs(newMarks) do
  local mark = NCExpression()
  if not (mark:AssignTextExpressionDef(definition) and mark:SaveNewToCell(NCCell(m, top))) then
    error("The rehearsal marks could not be placed; the score is unchanged.")
  end
end
