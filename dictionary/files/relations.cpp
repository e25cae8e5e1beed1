// The relations between the files: each parent-to-child relation with its child key, link field
// pair and update and delete rules, then the lookup entries through which a child opens its
// parents.

#include "registry.h"

// Each relate call gives the parent, the child, the child key, the parent field, the child field,
// then the update rule and the delete rule. For Customer to Invoice (Cascade, Restrict), moving
// account 42 to number 43 carries 43 into the Inv:CstNo of its invoices, while deleting account 42
// is refused as long as any invoice still names 42.
void declareRelations(Registry &r)
{
    using F = FileId;
    constexpr RefMode None = RefMode::None;
    constexpr RefMode Restrict = RefMode::Restrict;
    constexpr RefMode Cascade = RefMode::Cascade;

    // No company link carries an update rule; only the work order header refuses the deletion of a
    // company it names, and the alias files never do.
    r.relate(F::Company, F::PurHead, "PUR:CompanyKey", "COM:RECID", "PUR:CompanyID", None, None);
    r.relate(F::Company, F::Invoice, "Inv:CompanyKey", "COM:RECID", "Inv:CompanyNbr", None, None);
    r.relate(F::Company, F::PurHeadAlias, "PURA:CompanyKey", "COM:RECID", "PURA:CompanyID", None,
             None);
    r.relate(F::Company, F::WorkOrderHeader, "WOH:FK_Company", "COM:RECID", "WOH:CompanyNbr", None,
             Restrict);
    r.relate(F::Company, F::WorkOrderHeaderAlias, "WOHA:FK_Company", "COM:RECID", "WOHA:CompanyNbr",
             None, None);
    // Employee numbers are written into the children's text fields.
    r.relate(F::Employee, F::Invoice, "INV:KEYEMPLOYEE", "EMP:EmpId", "Inv:EmpId", Cascade,
             Restrict);
    r.relate(F::Employee, F::WorkOrderHeader, "WOH:FK_Emp", "EMP:EmpId", "WOH:EmpID", None,
             Restrict);
    r.relate(F::Employee, F::WorkOrderHeaderAlias, "WOHA:FK_Emp", "EMP:EmpId", "WOHA:EmpID", None,
             None);
    r.relate(F::Customer, F::Invoice, "INV:KEYCUSTOMERNO", "Cst:No", "Inv:CstNo", Cascade,
             Restrict);
    // VEH:KEYNO has no Unique flag, so one account can own many vehicles; those vehicles follow a
    // renumbered account.
    r.relate(F::Customer, F::Vehicle, "VEH:KEYNO", "Cst:No", "VEH:NO", Cascade, Restrict);
    r.relate(F::Customer, F::WorkOrderHeader, "WOH:FK_Customer", "Cst:No", "WOH:CustomerID", None,
             Restrict);
    r.relate(F::Customer, F::WorkOrderHeaderAlias, "WOHA:FK_Customer", "Cst:No", "WOHA:CustomerID",
             None, None);
    // Both rules are None, so no rule ties invoices to changes made to a vehicle.
    r.relate(F::Vehicle, F::Invoice, "INV:VEHICLEKEY", "VEH:VEHID", "Inv:VehicleId", None, None);
    r.relate(F::Vendor, F::PurHead, "PUR:KeyVendorId", "VEN:VENDORID", "PUR:VendorId", Cascade,
             Restrict);
    r.relate(F::Vendor, F::PurHeadAlias, "PURA:KeyVendorId", "VEN:VENDORID", "PURA:VendorId", None,
             None);
    // A product is the parent of the vendor whose identifier equals the product's number.
    r.relate(F::Product, F::Vendor, "VEN:KeyVendorId", "PRD:NO", "VEN:VENDORID", Cascade, Restrict);
    // An invoice line's product number is typed (a converted work order line says "TBD"); the
    // products only offer numbers to pick from.
    r.relate(F::Product, F::InvItem, "Itm:PrdDateKey", "PRD:NO", "ITM:PRDNO", None, Restrict,
             ChildLink::FreeText);
    // Invoice lines name their invoice by its number written as text.
    r.relate(F::Invoice, F::InvItem, "Itm:InvRowKey", "Inv:No", "Itm:InvNo", None, Cascade);
    // Payments follow a renumbered invoice, and an invoice that still has payments cannot be
    // deleted.
    r.relate(F::Invoice, F::Payments, "PAY:FK_InvoiceNbr", "Inv:No", "PAY:InvoiceNbr", Cascade,
             Restrict);
    // Shares the child key Itm:InvRowKey with the relation above but swaps the rules: through the
    // alias, a renumbered invoice carries its number into its lines and a delete is refused while
    // lines remain. Through Invoice, a delete takes the lines with it and a renumber is not
    // carried.
    r.relate(F::Invoice_Alias, F::InvItem, "Itm:InvRowKey", "INVA:No", "Itm:InvNo", Cascade,
             Restrict);
    // Orders carry a renumber into their lines' text order number and refuse deletion while lines
    // remain; the alias relation below shares the child key and has no rules.
    r.relate(F::PurHead, F::PurItems, "PIT:KeyOrdetNo", "PUR:OrderNO", "PIT:OrdetNo", Cascade,
             Restrict);
    r.relate(F::PurHeadAlias, F::PurItems, "PIT:KeyOrdetNo", "PURA:OrderNO", "PIT:OrdetNo", None,
             None);
    // Deleting a work order takes its lines with it; a renumber is not carried into them.
    r.relate(F::WorkOrderHeader, F::WorkOrderItem, "Wor:FK_WorkOrder", "WOH:WorkOrderNo",
             "WOR:WORKORDERNO", None, Cascade);
    r.relate(F::WorkOrderHeaderAlias, F::WorkOrderItem, "Wor:FK_WorkOrder", "WOHA:WorkOrderNo",
             "WOR:WORKORDERNO", None, None);
    // Every report definition relation cascades both ways, three levels deep. Deleting a
    // definition removes its field and file rows; each removed file row then removes its bands,
    // totals, calcs and second rows, and each removed band removes its controls.
    r.relate(F::RRDefinition, F::RRDEFNFIELDS, "RRDFL:RRDFLKEY", "RRDFN:DEFNCODE", "RRDFL:DEFNCODE",
             Cascade, Cascade);
    r.relate(F::RRDefinition, F::RRDEFNFILES, "RRDFI:RRDFIKEY", "RRDFN:DEFNCODE", "RRDFI:DEFNCODE",
             Cascade, Cascade);
    r.relate(F::RRDEFNFILES, F::RRDEFNBAND, "RRDFB:RRDFBKey", "RRDFI:RECORDNUMBER",
             "RRDFB:RECORDNUMBER", Cascade, Cascade);
    r.relate(F::RRDEFNFILES, F::RRDEFNTOTAL, "RRDTL:RRDTLKEY", "RRDFI:RECORDNUMBER",
             "RRDTL:RECORDNUMBER", Cascade, Cascade);
    r.relate(F::RRDEFNFILES, F::RRDEFNCALCS, "RRDFC:RRDFCKEY", "RRDFI:RECORDNUMBER",
             "RRDFC:RECORDNUMBER", Cascade, Cascade);
    r.relate(F::RRDEFNFILES, F::RRDEFNSECOND, "RRDFS:RRDFSkey", "RRDFI:RECORDNUMBER",
             "RRDFS:RECORDNUMBER", Cascade, Cascade);
    // Band controls name their band by BANDNUMBER, which is matched against the band's
    // RECORDNUMBER.
    r.relate(F::RRDEFNBAND, F::RRDEFNBANDCONTROLS, "RRDBC:BandKey", "RRDFB:RECORDNUMBER",
             "RRDBC:BANDNUMBER", Cascade, Cascade);

    // Lookup entries: a child opens its parents with it, without referential rules.
    r.lookup(F::Payments, F::Invoice);
    // Each of the 31 relations above has exactly one entry in this list, with child and parent
    // swapped; alias parents get entries of their own.
    r.lookup(F::InvItem, F::Invoice);
    r.lookup(F::InvItem, F::Product);
    r.lookup(F::InvItem, F::Invoice_Alias);
    r.lookup(F::Invoice, F::Customer);
    r.lookup(F::Invoice, F::Vehicle);
    r.lookup(F::Invoice, F::Employee);
    r.lookup(F::Invoice, F::Company);
    r.lookup(F::Vehicle, F::Customer);
    r.lookup(F::Vendor, F::Product);
    r.lookup(F::PurHead, F::Vendor);
    r.lookup(F::PurHead, F::Company);
    r.lookup(F::PurHeadAlias, F::Company);
    r.lookup(F::PurHeadAlias, F::Vendor);
    r.lookup(F::PurItems, F::PurHead);
    r.lookup(F::PurItems, F::PurHeadAlias);
    r.lookup(F::WorkOrderHeader, F::Company);
    r.lookup(F::WorkOrderHeader, F::Customer);
    r.lookup(F::WorkOrderHeader, F::Employee);
    r.lookup(F::WorkOrderHeaderAlias, F::Customer);
    r.lookup(F::WorkOrderHeaderAlias, F::Company);
    r.lookup(F::WorkOrderHeaderAlias, F::Employee);
    r.lookup(F::WorkOrderItem, F::WorkOrderHeader);
    r.lookup(F::WorkOrderItem, F::WorkOrderHeaderAlias);
    r.lookup(F::RRDEFNBANDCONTROLS, F::RRDEFNBAND);
    r.lookup(F::RRDEFNBAND, F::RRDEFNFILES);
    r.lookup(F::RRDEFNTOTAL, F::RRDEFNFILES);
    r.lookup(F::RRDEFNCALCS, F::RRDEFNFILES);
    r.lookup(F::RRDEFNSECOND, F::RRDEFNFILES);
    r.lookup(F::RRDEFNFILES, F::RRDefinition);
    r.lookup(F::RRDEFNFIELDS, F::RRDefinition);
}
