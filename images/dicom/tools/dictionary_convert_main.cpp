// Builds the data dictionary's table from dictionary source text:
//   dicom_dictionary_convert < /usr/share/libdcmtk17/dicom.dic > images/dicom/data_dictionary_table.inc
#include <cstdio>

#include "images/dicom/dicom_dictionary.h"

int main() {
  dictionary_source_convert(stdin, stdout, stderr);
  return 0;
}
