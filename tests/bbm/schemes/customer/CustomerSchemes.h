// The customer partition schemes on the QMP engine, as their tests name
// them: unique ID, registered name, reported source file, the class whose
// trace the destructor prints first, the table's prefix and partition
// count, and what precedes the socket number in "Not enough blocks in
// partition %d on <label><n> \n".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct CustomerScheme {
    uint32_t id;
    const char* name;
    const char* file;
    const char* cls;
    const char* prefix;
    uint32_t partitions;
    const char* label;
    bool alias; // the object built is "Qualcomm Multiple Partition style"'s
};

// For test names and failure messages.
inline void PrintTo(const CustomerScheme& c, std::ostream* os) { *os << "ID " << c.id; }

inline const std::vector<CustomerScheme>& CustomerSchemes()
{
    static const std::vector<CustomerScheme> schemes = {
        {190, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF", "BBMgr_HarmanMPF", "QMP", 16, "DUT", false},
        {167, "Harman Multiple Partition V2.1", "..\\BBMgr_HarmanMPF_V21", "BBMgr_QualcommMPF", "QMP", 16, "SKT ", true},
        {256, "Harman Multiple Partition V3 Qoros", "..\\BBMgr_HarmanMPF_V3", "BBMgr_QualcommMPF", "QMP", 16, "SKT ",
         true},
        {292, "Harman Multiple Partition v4", "..\\BBMgr_HarmanMPF_V4", "BBMgr_QualcommMPF", "QMP", 16, "SKT ", true},
        {294, "Harman Multiple Partition v4.1", "..\\BBMgr_HarmanMPF_V41", "BBMgr_QualcommMPF", "QMP", 16, "SKT ",
         true},
        {265, "BBM_Visteon", "..\\BBMgr_Visteon", "BBMgr_Visteon", "QMP", 256, "SKT ", false},
        {295, "Skip With 3ByteSAMECC", "..\\BBMgr_Skip_With_3ByteSAMECC", "BBMgr_Skip_With_3ByteSAMECC", "QMP", 256,
         "SKT ", false},
        {311, "Skip BCH4", "..\\BBMgr_Skip_BCH4", "BBMgr_Skip_BCH4", "QMP", 16, "SKT ", false},
        {327, "Skip MPF unlimit BLK", "..\\BBMgr_SkipMPF_UnlimitBLK", "BBMgr_SkipMPFUnLimitBLK", "QMP", 16, "SKT ",
         false},
        {136, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF", "BBMgr_InfinionMPF", "IMP", 16, "DUT",
         false},
        {154, "Humax Multiple Partition style", "..\\BBMgr_HumaxHDRMPF", "BBMgr_HumaxHDRMPF", "QMP", 16, "SKT ", false},
        {153, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC", "BBMgr_SkipMPF_MLC", "QMP", 16, "DUT", false},
        {221, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2", "BBMgr_HarmanMPF_V2", "QMP", 16, "DUT",
         false},
    };
    return schemes;
}

inline const CustomerScheme& CustomerSchemeOf(uint32_t id)
{
    for (const CustomerScheme& s : CustomerSchemes())
        if (s.id == id)
            return s;
    static const CustomerScheme none{};
    return none;
}

// The source file of the scheme's errors: the engine's own for the four
// registrations of "Qualcomm Multiple Partition style".
inline std::string ErrorFile(const CustomerScheme& s) { return s.alias ? "..\\BBMgr_QualcommMPF" : s.file; }

// "<label><n>" after "on " in the short-partition line.
inline std::string ShortPartitionLine(const CustomerScheme& s, int partition_index, int socket)
{
    return "Not enough blocks in partition " + std::to_string(partition_index) + " on " + s.label +
           std::to_string(socket) + " \n";
}
