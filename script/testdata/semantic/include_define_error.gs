include "lib_bad_define.gs"
class Main { int x = y; };
