// The simulated host's page layout: what NX_UpdateLayout does, also used by
// the score loader to lay out a score given as measures per system.
//
// LayOut(doc) works on the document's records:
//  - Measures are the records "SOMS" with items 1 to N, N the highest
//    measure item. A measure whose new flags (offset 16) carry 0x0800 starts
//    a new page.
//  - Staff systems are the records "SOSS", in item order. A system whose
//    first measure is 0 is laid out: it starts where the system before it
//    stops (measure 1 for the first system) and takes doc.measuresPerSystem
//    measures (at least 1), ending early before a measure with the page-break
//    bit and at the last measure.
//  - Stop measures (one past a system's last measure) are made consistent: a
//    system followed by a laid-out system that starts after it stops where
//    that one starts; any other system keeps its stored stop measure when it
//    is laid out already and that stop lies after its first measure and
//    within N + 1, and otherwise takes the stop it would get when laid out.
//  - Systems at first measure 0 that would start past the last measure are
//    deleted. While measures remain uncovered after the last system, systems
//    are added with the next item numbers: each a copy of the system before
//    it (margins, flags, scale; zeros when there is none) with its run of
//    measures, and with the left margin of the page format of the current
//    part (item 0 for the score, 1 for a part) when that record exists: the
//    first-system left margin for system 1, the other-systems one otherwise.
//    The system-staff list of the system copied (records "SOIu", item = its
//    number) is copied for the new system.
//  - Pages ("SOPS") are laid out when a system was laid out, added or
//    deleted, when a page has first system 0, or when there is no page: page
//    1 starts at the first system, a new page starts at a system whose first
//    measure has the page-break bit, and otherwise after doc.systemsPerPage
//    systems (at least 1). Each page record gets its first system; new pages
//    copy the page before them (or a page of zeros at 100 percent); pages
//    left over are deleted. A document without systems keeps its pages.
//  - Fields other than those named are kept as they are.
// LayOut does not count in doc.layoutUpdates (only NX_UpdateLayout does).
#ifndef NOTAVO_SIMHOST_LAYOUT_H
#define NOTAVO_SIMHOST_LAYOUT_H

#include "simhost.h"

namespace simhost {

void LayOut(Document& doc);

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_LAYOUT_H
