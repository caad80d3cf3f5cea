class Base { int F(void) { return 1; } };
class Kid isclass Base { float F(void) { return 1.5; } };
