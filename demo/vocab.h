// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Word lists of the demo data set: material classes and items, people, teams, projects,
// suppliers. All texts are UTF-8 literals; every character is one GBK holds.

#include <vector>

namespace tess::demo::vocab {

struct Item {
    const char* name;
    const char* jm; // pinyin initials of the name
    const char* unit;
    double price;      // typical unit price in yuan
    double lot;        // typical receipt quantity
    int decimals;      // decimals a quantity of this item is counted in (0 for pieces)
    const char* specs; // specifications separated by '|'
};

struct SubClass {
    const char* code; // four digits
    const char* name;
    const char* jm;
    std::vector<Item> items;
};

struct MaterialClass {
    const char* code; // two digits
    const char* name;
    const char* jm;
    const char* supplierWord; // what a supplier of this class calls itself
    const char* supplierJm;
    std::vector<SubClass> subs;
};

const std::vector<MaterialClass>& classes();

// Tags that set apart further materials of an item once its plain specifications are used.
const std::vector<const char*>& variantTags();

const std::vector<const char*>& surnames();
const std::vector<const char*>& givenNames();

struct Team {
    const char* name;
    bool projectDepartment; // receives the deliveries of suppliers
};
const std::vector<Team>& teams();
const std::vector<const char*>& projects();

struct Word {
    const char* text;
    const char* jm;
};
const std::vector<Word>& supplierPrefixes();
const std::vector<const char*>& companyForms();

const std::vector<const char*>& receiptSummaries();
const std::vector<const char*>& issueSummaries();
const std::vector<const char*>& adjustmentSummaries();

} // namespace tess::demo::vocab
