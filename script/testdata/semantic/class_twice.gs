class A {};
class A {};
class B { int x = 1.5 + y; };
